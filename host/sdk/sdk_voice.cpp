/*
 * Runs each voice-message operation as a chain of one-shot adapters whose handlers start the next
 * step. Recording leads to upload, upload to speech to text, and the converted text goes to the
 * scripts; a play request leads to download, then playback. The handlers look up the shared
 * instance when they fire instead of holding it, since a pending adapter can outlive it. Steps
 * pass data on through members such as _recordFilePath and voiceTime. SetInit has to come before a
 * room is joined, because it stores the role id that the room's authorisation is built from.
 */
#include "host/sdk/sdk_voice.h"

#include <fmt/format.h>

#include <charconv>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/io/paths.h"
#include "host/sdk/sdk.h"

namespace lt {

// Each row is a display name and a language code. SDKSpeechToText picks row 1 by index, so a row
// inserted above it changes the language asked for.
const std::array<std::array<const char*, 2>, 13> SDKVoice::supportLanguages = {{
    {"한국어 (대한민국)", "ko-KR"},
    {"普通话 (中国大陆)", "cmn-Hans-CN"},
    {"普通話 (香港)", "cmn-Hans-HK"},
    {"廣東話 (香港)", "yue-Hant-HK"},
    {"國語 (台灣)", "cmn-Hant-TW"},
    {"English (United States)", "en-US"},
    {"English (Great Britain)", "en-GB"},
    {"Русский (Россия)", "ru-RU"},
    {"Italiano (Italia)", "it-IT"},
    {"Français (France)", "fr-FR"},
    {"Español (España)", "es-ES"},
    {"Português (Portugal)", "pt-PT"},
    {"Filipino (Pilipinas)", "fil-PH"},
}};

// Adapters.

std::shared_ptr<AudioRecordDelegateImpl> AudioRecordDelegateImpl::Make(VoiceService& s, Handler h) {
  // Built in two steps because Subscribe calls shared_from_this, which needs a shared_ptr that
  // already owns the object; subscribing from the constructor would throw. The private constructor
  // also rules out make_shared.
  std::shared_ptr<AudioRecordDelegateImpl> p(new AudioRecordDelegateImpl(s, std::move(h)));
  p->Subscribe();
  return p;
}

void AudioRecordDelegateImpl::start(const std::string& directory) {
  // The counter is static and starts at 0 in each process, giving 0.silk, 1.silk and so on. A
  // refused recording still uses up its number.
  std::string path = directory + "/" + std::to_string(sUid++) + ".silk";
  if (svc_.StartRecording(path) != VoiceService::kSuccess) {
    // Cancel comes before the handler, so the subscription is gone whatever the handler starts
    // next. It also drops the reference the subscription held; the caller's own shared_ptr keeps
    // this adapter alive until start returns.
    Cancel();
    mHandler(-1, "");
  }
}

std::shared_ptr<FileUploadDelegateImpl> FileUploadDelegateImpl::Make(VoiceService& s, Handler h) {
  std::shared_ptr<FileUploadDelegateImpl> p(new FileUploadDelegateImpl(s, std::move(h)));
  p->Subscribe();
  return p;
}

void FileUploadDelegateImpl::start(const std::string& filePath) {
  int r = svc_.UploadRecordedFile(filePath);
  if (r != VoiceService::kSuccess) {
    Cancel();
    // A refusal reaches the handler inside start, in the same form as a late failure but with an
    // empty file id, so callers need one error path only.
    mHandler(r, filePath, "");
  }
}

std::shared_ptr<FileDownloadDelegateImpl> FileDownloadDelegateImpl::Make(VoiceService& s, Handler h) {
  std::shared_ptr<FileDownloadDelegateImpl> p(new FileDownloadDelegateImpl(s, std::move(h)));
  p->Subscribe();
  return p;
}

void FileDownloadDelegateImpl::start(const std::string& fileId, const std::string& downloadFilePath) {
  int r = svc_.DownloadRecordedFile(fileId, downloadFilePath);
  if (r != VoiceService::kSuccess) {
    Cancel();
    mHandler(r, downloadFilePath, fileId);
  }
}

std::shared_ptr<AudioPlayDelegateImpl> AudioPlayDelegateImpl::Make(VoiceService& s, Handler h) {
  std::shared_ptr<AudioPlayDelegateImpl> p(new AudioPlayDelegateImpl(s, std::move(h)));
  p->Subscribe();
  return p;
}

void AudioPlayDelegateImpl::start(const std::string& filePath) {
  int r = svc_.PlayRecordedFile(filePath);
  if (r != VoiceService::kSuccess) {
    Cancel();
    mHandler(r, filePath);
  }
}

std::shared_ptr<ConvertTextDelegateImpl> ConvertTextDelegateImpl::Make(VoiceService& s, Handler h) {
  std::shared_ptr<ConvertTextDelegateImpl> p(new ConvertTextDelegateImpl(s, std::move(h)));
  p->Subscribe();
  return p;
}

void ConvertTextDelegateImpl::start(const std::string& fileId, const std::string& language) {
  int r = svc_.SpeechToText(fileId, language);
  if (r != VoiceService::kSuccess) {
    Cancel();
    mHandler(r, fileId, "");
  }
}

// The voice layer.

SDKVoice::SDKVoice()
    : appID(Settings::GetString("voice_app_id", "1400000000")), appKey(Settings::GetString("voice_app_key", "")) {}

SDKVoice& SDKVoice::GetInstance() {
  if (!SDKVoice_Intance) SDKVoice_Intance = new SDKVoice();
  return *SDKVoice_Intance;
}

void SDKVoice::ResetInstance() {
  SDKVoice* v = SDKVoice_Intance;
  // Cleared before anything is torn down, so handlers of adapters still pending find no instance
  // and do nothing.
  SDKVoice_Intance = nullptr;
  // The room handlers are removed only while the service they were added to is still the current
  // one; after a replacement the old pointer may dangle, so it is compared but not followed.
  if (v && v->subscribed_ == &Voice::CurrentService()) {
    v->subscribed_->OnEnterRoomComplete.Remove(v->enter_id_);
    v->subscribed_->OnExitRoomComplete.Remove(v->exit_id_);
  }
  delete v;
}

VoiceService& SDKVoice::Service() { return Voice::CurrentService(); }

std::vector<uint8_t> SDKVoice::GetAuthBuffer(const std::string& sdkAppID, const std::string& userID,
                                             const std::string& roomID, const std::string& authKey) {
  int32_t id = 0;
  auto r = std::from_chars(sdkAppID.data(), sdkAppID.data() + sdkAppID.size(), id);
  // The end pointer check refuses trailing characters: "12x" parses as 12 but stops at the x.
  // "3000000000" fails through r.ec, being above 2147483647.
  if (sdkAppID.empty() || r.ec != std::errc() || r.ptr != sdkAppID.data() + sdkAppID.size())
    throw std::invalid_argument("voice app id is not a 32-bit integer: " + sdkAppID);
  // GenAuthBuffer takes the room before the user, the reverse of this method's own parameters.
  return GenAuthBuffer(id, roomID, userID, authKey);
}

void SDKVoice::isCanInit(const std::string& RoleID) {
  if (isAlreadyInit) return;
  // Set before the attempt, so a failed SetInit is not tried again through here; only a direct
  // SetInit call repeats it.
  isAlreadyInit = true;
  SetInit(RoleID);
}

void SDKVoice::SetInit(const std::string& RoleID) {
  VoiceService& svc = Service();
  roleID = RoleID;
  svc.SetMaxMessageLength(60000);
  _RoomtypeDic = {{"流畅音质", 1}, {"标准音质", 2}, {"高清音质", 3}};
  int r = svc.Init(appID, roleID);
  if (r != VoiceService::kSuccess) {
    Debug::Log(fmt::format("Init Failed {}", r));
    return;
  }
  std::vector<uint8_t> auth;
  try {
    // The empty room id makes this the authorisation for voice messages; SDKJoinNationalRoom
    // builds another one for its room.
    auth = GetAuthBuffer(appID, roleID, "", appKey);
  } catch (const std::exception& e) {
    Debug::LogError(fmt::format("Init Failed: {}", e.what()));
    return;
  }
  int applied = svc.ApplyPTTAuthbuffer(auth);
  // A refusal here is only logged, and the room handlers below are still added.
  if (applied != VoiceService::kSuccess) Debug::Log(fmt::format("ApplyPTTAuthbuffer Failed {}", applied));
  Debug::Log(fmt::format("Check permission Code is {}", svc.CheckMicPermission()));
  // A repeated SetInit on the same service stops here; adding the handlers twice would call the
  // script twice for one join.
  if (subscribed_ == &svc) return;
  subscribed_ = &svc;
  enter_id_ = svc.OnEnterRoomComplete.Add([](int err, const std::string& info) {
    if (err == 0) {
      Debug::Log("加入房间成功");
      CallScript("Main_OnJoinVoiceRoomComplete");
    } else {
      Debug::Log(fmt::format("join room failed, err:{}, errInfo:{}", err, info));
    }
  });
  exit_id_ = svc.OnExitRoomComplete.Add([](int, const std::string&) {
    Debug::Log("退出房间成功");
    CallScript("Main_OnQuitVoiceRoomComplete");
  });
}

void SDKVoice::RecivePoolRequst() { Service().Poll(); }

void SDKVoice::SDKSetVoiceLenth(int32_t msTime) {
  int r = Service().SetMaxMessageLength(msTime);
  if (r != VoiceService::kSuccess) Debug::Log(fmt::format("SetMaxMessageLength Failed {}", r));
}

void SDKVoice::SDKStartRecord() {
  auto rec = AudioRecordDelegateImpl::Make(Service(), [](int code, const std::string& path) {
    if (SDKVoice_Intance) SDKVoice_Intance->OnRecorded(code, path);
  });
  // The local pointer ends with this method; from then on the subscription alone keeps the adapter
  // alive until the recording completes.
  rec->start(Paths::persistentDir());
}

void SDKVoice::SDKStopRecord() {
  Debug::Log("结束录制");
  int r = Service().StopRecording();
  if (r != VoiceService::kSuccess) Debug::Log(fmt::format("StopRecording Failed {}", r));
}

void SDKVoice::OnRecorded(int code, const std::string& path) {
  // A too short recording gets its own log line. Like the other failures, it leaves
  // _recordFilePath at the previous recording, which SDKUploadFile can still send.
  if (code == 4103) {
    Debug::Log("录制时长太短");
    return;
  }
  if (code != 0) {
    Debug::Log(fmt::format("录制失败:{}", code));
    return;
  }
  Debug::Log("录制完成");
  _recordFilePath = path;
  Upload(path);
}

void SDKVoice::SDKUploadFile() {
  if (_recordFilePath.empty()) {
    Debug::Log("请先录制再上传");
    return;
  }
  Upload(_recordFilePath);
}

void SDKVoice::Upload(const std::string& path) {
  auto up = FileUploadDelegateImpl::Make(Service(), [](int code, const std::string& p, const std::string& id) {
    if (SDKVoice_Intance) SDKVoice_Intance->OnUploaded(code, p, id);
  });
  up->start(path);
}

void SDKVoice::OnUploaded(int code, const std::string& path, const std::string& fileId) {
  if (code != 0) {
    Debug::Log(fmt::format("上传失败{}", code));
    _downloadUrl.clear();
    // Keeps the three-field layout of a successful message, file id, duration and text, with zeros
    // and a blank in their places.
    CallScript("Main_SendVoiceInfoEvent", std::string("0|0| "));
    return;
  }
  Debug::Log("上传成功");
  _downloadUrl = fileId;
  // Measured on the local file before the conversion starts, because OnConverted reads voiceTime
  // when it builds the script message.
  voiceTime = std::to_string(Service().GetVoiceFileDuration(path));
  Debug::Log("voiceTime-------" + voiceTime);
  SDKSpeechToText(fileId);
}

void SDKVoice::SDKSpeechToText(const std::string& m_fileid) {
  auto conv = ConvertTextDelegateImpl::Make(Service(), [](int code, const std::string& id, const std::string& text) {
    if (SDKVoice_Intance) SDKVoice_Intance->OnConverted(code, id, text);
  });
  conv->start(m_fileid, supportLanguages[1][1]);
}

void SDKVoice::OnConverted(int code, const std::string& fileId, const std::string& text) {
  if (code != 0) {
    Debug::Log(fmt::format("转换失败{}", code));
    return;
  }
  Debug::Log("转换成功");
  _convertTextResult = text;
  // With file id "abc", duration "3000" and text "hi" the scripts receive "abc|3000|hi".
  CallScript("Main_SendVoiceInfoEvent", fileId + "|" + voiceTime + "|" + text);
}

void SDKVoice::SDKPlayReocrdFile(const std::string& m_fileid) {
  if (mIsPlaying) SDKStopPlayRecordFile();
  // After a recording "dir/3.silk" the download goes to "dir/3.silk_down", so the recording itself
  // is not overwritten. Without one, the name comes from this object's own sUid, a separate
  // counter from the recorder's.
  std::string path = !_recordFilePath.empty()
                         ? _recordFilePath + "_down"
                         : Paths::persistentDir() + "/" + std::to_string(sUid++) + ".silk" + "_down";
  auto down = FileDownloadDelegateImpl::Make(Service(), [](int code, const std::string& p, const std::string&) {
    if (SDKVoice_Intance) SDKVoice_Intance->OnDownloaded(code, p);
  });
  down->start(m_fileid, path);
}

void SDKVoice::OnDownloaded(int code, const std::string& path) {
  if (code != 0) {
    Debug::Log(fmt::format("下载失败{}", code));
    _downloadFilePath.clear();
    CallScript("Main_OnPlayRecordFileComplete", code);
    return;
  }
  Debug::Log("下载成功");
  _downloadFilePath = path;
  // Checked again because another playback may have started while this download was running.
  if (mIsPlaying) SDKStopPlayRecordFile();
  Play(path);
}

void SDKVoice::Play(const std::string& path) {
  if (path.empty()) {
    Debug::Log("请先下载音频再播放");
    return;
  }
  // Ties the handler to this playback. If playback 2 starts while 1 is pending, handler 1 compares
  // 1 with 2 and leaves mIsPlaying true for the newer one.
  int serial = ++play_serial_;
  // Set before start, since a refusal runs the handler inside start and clears the flag; setting
  // it afterwards would leave it true with nothing playing.
  mIsPlaying = true;
  auto play = AudioPlayDelegateImpl::Make(Service(), [serial](int code, const std::string&) {
    SDKVoice* v = SDKVoice_Intance;
    if (!v) return;
    if (serial == v->play_serial_) v->mIsPlaying = false;
    if (code == 0)
      CallScript("Main_OnPlayRecordFileComplete", 0);
    else
      Debug::Log(fmt::format("播放失败{}", code));
  });
  play->start(path);
}

void SDKVoice::SDKStopPlayRecordFile() {
  // Leaves mIsPlaying alone; the flag is cleared by the playback's completion handler.
  int r = Service().StopPlayFile();
  if (r != VoiceService::kSuccess) Debug::Log(fmt::format("StopPlayFile Failed {}", r));
}

void SDKVoice::SDKJoinNationalRoom(const std::string& roomName, int32_t) {
  m_roomName = roomName;
  std::vector<uint8_t> auth;
  try {
    auth = GetAuthBuffer(appID, roleID, roomName, appKey);
  } catch (const std::exception& e) {
    Debug::LogError(fmt::format("EnterRoom Failed: {}", e.what()));
    return;
  }
  // The count check covers a join before SetInit has filled the map: operator[] would insert the
  // key and give 0, while this falls back to 1. A return of kSuccess means only that the request
  // was taken; the outcome comes through OnEnterRoomComplete.
  int r = Service().EnterRoom(roomName, _RoomtypeDic.count("流畅音质") ? _RoomtypeDic["流畅音质"] : 1, auth);
  if (r != VoiceService::kSuccess) Debug::Log(fmt::format("EnterRoom Failed {}", r));
}

void SDKVoice::SDKQuitNationalRoom(const std::string&) {
  // The room name argument is ignored, so this leaves whichever room the service is in.
  int r = Service().ExitRoom();
  if (r != VoiceService::kSuccess) Debug::Log(fmt::format("ExitRoom Failed {}", r));
}

bool SDKVoice::IsRoomEntered() { return Service().IsRoomEntered(); }

void SDKVoice::SDKOpenMic() {
  Debug::Log("打开麦克风");
  Service().EnableMic(true);
}
void SDKVoice::SDKCloseMic() {
  Debug::Log("关闭麦克风");
  Service().EnableMic(false);
}
void SDKVoice::SDKOpenSpeaker() {
  Debug::Log("打开扬声器");
  Service().EnableSpeaker(true);
}
void SDKVoice::SDKCloseSpeaker() {
  Debug::Log("关闭扬声器");
  Service().EnableSpeaker(false);
}

// Measures the last successful recording, not the last downloaded file.
float SDKVoice::SDKGetFileParam() { return static_cast<float>(Service().GetVoiceFileDuration(_recordFilePath)); }

}  // namespace lt
