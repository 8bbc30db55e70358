// SDKVoice: the voice layer over the current voice service, for voice chat in a named room
// and recorded voice messages (record, upload, speech to text; download and play). Results
// reach the scripts through fixed script functions: "Main_OnJoinVoiceRoomComplete",
// "Main_OnQuitVoiceRoomComplete", "Main_SendVoiceInfoEvent" and
// "Main_OnPlayRecordFileComplete".
//
// A plain object with one shared instance, created by GetInstance on first use. The owner
// calls RecivePoolRequst once per frame while voice is in use; every notification, and so
// every script call, comes from there.
//
// Invariants:
//   * `appID` and `appKey` come from the settings `voice_app_id` and `voice_app_key`; the
//     key is never written to any log line.
//   * Initialised at most once through isCanInit; the room notifications are subscribed once.
//   * Each voice-message operation runs through a one-shot adapter that subscribes to its
//     completion notification when made and unsubscribes when the first one arrives.
//   * mIsPlaying is true from the start of a playback to that playback's own completion; the
//     completion of a playback that a newer one replaced leaves the flag alone.
//   * Frame thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/voice_service.h"

namespace lt {

// One-shot completion adapters.
template <class... A>
class VoiceOneShot : public std::enable_shared_from_this<VoiceOneShot<A...>> {
 public:
  using Handler = std::function<void(A...)>;
  VoiceOneShot(VoiceEvent<A...>& event, Handler handler) : event_(event), mHandler(std::move(handler)) {}
  virtual ~VoiceOneShot() = default;

 protected:
  // Subscribes; the subscription keeps the adapter alive until the notification arrives.
  void Subscribe() {
    auto self = this->shared_from_this();
    std::weak_ptr<VoiceOneShot> weak = self;
    mInnerHandler = [weak](A... args) {
      auto me = weak.lock();
      if (!me) return;
      me->Cancel();
      me->mHandler(args...);
    };
    id_ = event_.Add([self](A... args) { self->mInnerHandler(args...); });
  }
  void Cancel() {
    if (id_) event_.Remove(id_);
    id_ = 0;
  }
  VoiceEvent<A...>& event_;
  int id_ = 0;

 public:
  Handler mHandler;
  Handler mInnerHandler;
};

class AudioRecordDelegateImpl : public VoiceOneShot<int, const std::string&> {
 public:
  static inline int32_t sUid = 0;
  static std::shared_ptr<AudioRecordDelegateImpl> Make(VoiceService& s, Handler h);
  // Records into `directory`/<sUid>.silk; a refusal gives the handler -1 and an empty path.
  void start(const std::string& directory);

 private:
  AudioRecordDelegateImpl(VoiceService& s, Handler h) : VoiceOneShot(s.OnRecordFileComplete, std::move(h)), svc_(s) {}
  VoiceService& svc_;
};

class FileUploadDelegateImpl : public VoiceOneShot<int, const std::string&, const std::string&> {
 public:
  static std::shared_ptr<FileUploadDelegateImpl> Make(VoiceService& s, Handler h);
  void start(const std::string& filePath);

 private:
  FileUploadDelegateImpl(VoiceService& s, Handler h) : VoiceOneShot(s.OnUploadFileComplete, std::move(h)), svc_(s) {}
  VoiceService& svc_;
};

class FileDownloadDelegateImpl : public VoiceOneShot<int, const std::string&, const std::string&> {
 public:
  static std::shared_ptr<FileDownloadDelegateImpl> Make(VoiceService& s, Handler h);
  void start(const std::string& fileId, const std::string& downloadFilePath);

 private:
  FileDownloadDelegateImpl(VoiceService& s, Handler h)
      : VoiceOneShot(s.OnDownloadFileComplete, std::move(h)), svc_(s) {}
  VoiceService& svc_;
};

class AudioPlayDelegateImpl : public VoiceOneShot<int, const std::string&> {
 public:
  static std::shared_ptr<AudioPlayDelegateImpl> Make(VoiceService& s, Handler h);
  void start(const std::string& filePath);

 private:
  AudioPlayDelegateImpl(VoiceService& s, Handler h) : VoiceOneShot(s.OnPlayFileComplete, std::move(h)), svc_(s) {}
  VoiceService& svc_;
};

class ConvertTextDelegateImpl : public VoiceOneShot<int, const std::string&, const std::string&> {
 public:
  static std::shared_ptr<ConvertTextDelegateImpl> Make(VoiceService& s, Handler h);
  void start(const std::string& fileId, const std::string& language);

 private:
  ConvertTextDelegateImpl(VoiceService& s, Handler h) : VoiceOneShot(s.OnSpeechToTextComplete, std::move(h)), svc_(s) {}
  VoiceService& svc_;
};

class SDKVoice {
 public:
  std::string appID;
  std::string appKey;
  std::string m_roomName;
  std::string voiceTime;
  bool isAlreadyInit = false;
  int32_t sUid = 0;
  bool mIsPlaying = false;
  std::string roleID;
  int32_t voiceMode = 0;
  std::string _recordFilePath;
  std::string _downloadUrl;
  std::string _convertTextResult;
  std::string _downloadFilePath;
  std::map<std::string, int> _RoomtypeDic;
  static const std::array<std::array<const char*, 2>, 13> supportLanguages;

  static inline SDKVoice* SDKVoice_Intance = nullptr;
  static SDKVoice& GetInstance();
  // Drops the shared instance (tests, and a service replaced under it).
  static void ResetInstance();

  void isCanInit(const std::string& RoleID);
  void SetInit(const std::string& RoleID);
  void RecivePoolRequst();
  void SDKSetVoiceLenth(int32_t msTime);
  void SDKStartRecord();
  void SDKStopRecord();
  void SDKUploadFile();
  void SDKPlayReocrdFile(const std::string& m_fileid);
  void SDKStopPlayRecordFile();
  void SDKSpeechToText(const std::string& m_fileid);
  void SDKJoinNationalRoom(const std::string& roomName, int32_t IsAnchor);
  void SDKQuitNationalRoom(const std::string& roomName);
  bool IsRoomEntered();
  void SDKOpenMic();
  void SDKCloseMic();
  void SDKOpenSpeaker();
  void SDKCloseSpeaker();
  float SDKGetFileParam();
  void SDKJoinTeamRoom(const std::string&) {}
  void SDKQuitTeamRoom(const std::string&) {}
  void SDKSetModel(int32_t) {}
  int ChangeRoleInNationalRoom(int32_t, const std::string&) { return -1; }
  // Throws std::invalid_argument when sdkAppID is not a 32-bit integer.
  static std::vector<uint8_t> GetAuthBuffer(const std::string& sdkAppID, const std::string& userID,
                                            const std::string& roomID, const std::string& authKey);

 private:
  SDKVoice();
  VoiceService& Service();
  void OnRecorded(int code, const std::string& path);
  void Upload(const std::string& path);
  void OnUploaded(int code, const std::string& path, const std::string& fileId);
  void OnConverted(int code, const std::string& fileId, const std::string& text);
  void OnDownloaded(int code, const std::string& path);
  void Play(const std::string& path);

  VoiceService* subscribed_ = nullptr;  // the service whose room notifications we hold
  int enter_id_ = 0, exit_id_ = 0;
  int play_serial_ = 0;
};

}  // namespace lt
