/*
 * Plays the voice service in process, with the count of Poll calls as its clock. Requests are
 * checked and largely carried out inside the call, which returns a code at once; the outcome goes
 * into pending_ as a callback that Poll later runs to emit the event. Init has to come first, and
 * recording, upload, download and speech to text also need a buffer accepted by
 * ApplyPTTAuthbuffer. A finished recording is a file that upload copies into store_, where
 * download and speech to text look it up by file id.
 */
#include "engine/platform/simulated_voice.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lt {
namespace {

constexpr const char* kMagic = "LTSILK1 ";

bool ReadAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Writes aside and renames, so a reader never sees half a file.
bool WriteAll(const std::string& path, const std::string& bytes) {
  std::string tmp = path + ".part";
  {
    // The inner block closes the stream, and so flushes it, before the rename below.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) std::filesystem::remove(tmp, ec);
  return !ec;
}

// Duration in ms of a recording's bytes, or 0 when they are not one.
int DurationOf(const std::string& bytes) {
  // A recording is the magic, its length in decimal, a newline, then audio bytes that are not
  // looked at: "LTSILK1 1320\n..." gives 1320.
  std::string_view magic(kMagic);
  if (bytes.compare(0, magic.size(), magic) != 0) return 0;
  size_t end = bytes.find('\n', magic.size());
  if (end == std::string::npos) return 0;
  int ms = 0;
  auto r = std::from_chars(bytes.data() + magic.size(), bytes.data() + end, ms);
  // The number must reach exactly to the newline, so "1320x" is refused although from_chars reads
  // 1320 from it. Zero and negative lengths are refused too, which keeps 0 free to mean "not a
  // recording".
  if (r.ec != std::errc() || r.ptr != bytes.data() + end || ms <= 0) return 0;
  return ms;
}

}  // namespace

// The minimum of one frame keeps a completion out of the current Poll: with polls_ at 10, frames
// of 0 or 1 both give due 11. A handler run by Poll sees polls_ already advanced, so what it
// queues waits for the next Poll.
void SimulatedVoiceService::Later(int frames, std::function<void()> deliver) {
  pending_.push_back({polls_ + std::max(frames, 1), std::move(deliver)});
}

// Rebuilds the buffer expected for this app, room and open id and compares all bytes; voice
// messages use the empty room. Without a configured key every buffer passes.
bool SimulatedVoiceService::AuthOk(const std::vector<uint8_t>& buffer, const std::string& roomId) const {
  if (config_.appKey.empty()) return true;
  int app = 0;
  std::from_chars(config_.appId.data(), config_.appId.data() + config_.appId.size(), app);
  return buffer == GenAuthBuffer(app, roomId, open_id_, config_.appKey);
}

int SimulatedVoiceService::Init(const std::string& sdkAppId, const std::string& openId) {
  if (config_.initCode != 0) return config_.initCode;
  if (sdkAppId.empty() || openId.empty()) return kErrorInvalidArgument;
  if (!config_.appId.empty() && sdkAppId != config_.appId) return kErrorAuth;
  initialized_ = true;
  open_id_ = openId;
  return kSuccess;
}

int SimulatedVoiceService::EnterRoom(const std::string& roomId, int roomType, const std::vector<uint8_t>& authBuffer) {
  if (!initialized_) return kErrorNotInit;
  if (roomId.empty()) return kErrorInvalidArgument;
  int error = config_.enterRoomError;
  std::string info = error ? config_.enterRoomErrorInfo : "";
  if (!error && !AuthOk(authBuffer, roomId)) {
    error = kErrorAuth;
    info = "authentication buffer refused";
  }
  // The room state changes only when this callback runs, so IsRoomEntered stays false until the
  // completion is delivered. A refused buffer or a configured error is reported through the event,
  // while the call itself still returns kSuccess.
  Later(1, [this, roomId, roomType, error, info] {
    if (error == 0) {
      entered_ = true;
      room_ = roomId;
      room_type_ = roomType;
    }
    OnEnterRoomComplete.Emit(error, info);
  });
  return kSuccess;
}

int SimulatedVoiceService::ExitRoom() {
  if (!entered_) return kErrorNotInRoom;
  // Unlike entry, leaving takes effect at once; only the notification waits.
  entered_ = false;
  room_.clear();
  Later(1, [this] { OnExitRoomComplete.Emit(kSuccess, ""); });
  return kSuccess;
}

int SimulatedVoiceService::EnableMic(bool enabled) {
  if (!initialized_) return kErrorNotInit;
  mic_ = enabled;
  return kSuccess;
}

int SimulatedVoiceService::EnableSpeaker(bool enabled) {
  if (!initialized_) return kErrorNotInit;
  speaker_ = enabled;
  return kSuccess;
}

int SimulatedVoiceService::SetMaxMessageLength(int msTime) {
  if (msTime <= 0) return kErrorInvalidArgument;
  max_ms_ = msTime;
  return kSuccess;
}

int SimulatedVoiceService::ApplyPTTAuthbuffer(const std::vector<uint8_t>& authBuffer) {
  if (!initialized_) return kErrorNotInit;
  if (!AuthOk(authBuffer, "")) return kErrorAuth;
  // A non-empty ptt_auth_ is what the voice message calls test for, so an empty buffer counts as
  // none applied.
  ptt_auth_ = authBuffer;
  return kSuccess;
}

int SimulatedVoiceService::StartRecording(const std::string& filePath) {
  // Logged before the checks, so operations() also lists refused calls.
  ops_.push_back("StartRecording " + filePath);
  if (!initialized_ || ptt_auth_.empty()) return kErrorNotInit;
  if (filePath.empty()) return kErrorInvalidArgument;
  if (recording_) return kErrorBusy;
  recording_ = Recording{filePath, 0};
  return kSuccess;
}

// Needs a recording in progress; both callers check that first.
void SimulatedVoiceService::FinishRecording() {
  Recording r = *recording_;
  recording_.reset();
  // The Poll that reaches the limit can overshoot it, hence the cap: at 33 ms a frame and a 60000
  // ms limit, frame 1819 makes 60027 and is stored as 60000. At the default minimum of 1000 ms, 30
  // frames (990) are too short and 31 (1023) are enough.
  int ms = std::min(r.frames * config_.frameMs, max_ms_);
  int code = kSuccess;
  if (ms < config_.minRecordMs) {
    code = kRecordTooShort;
  } else {
    std::string bytes = kMagic + std::to_string(ms) + "\n";
    // One byte of stand-in audio per 20 ms frame of speech.
    for (int i = 0; i < ms / 20; ++i) bytes += static_cast<char>('a' + i % 26);
    if (!WriteAll(r.path, bytes)) code = kErrorFile;
  }
  Later(1, [this, code, path = r.path] { OnRecordFileComplete.Emit(code, path); });
}

int SimulatedVoiceService::StopRecording() {
  ops_.push_back("StopRecording");
  if (!recording_) return kErrorNotRecording;
  FinishRecording();
  return kSuccess;
}

int SimulatedVoiceService::UploadRecordedFile(const std::string& filePath) {
  ops_.push_back("UploadRecordedFile " + filePath);
  if (!initialized_ || ptt_auth_.empty()) return kErrorNotInit;
  std::string bytes;
  int code = config_.uploadCode;
  std::string id;
  if (code == 0) {
    if (!ReadAll(filePath, bytes) || DurationOf(bytes) == 0) {
      code = kErrorFile;
    } else {
      // The bytes are copied during the call, so later changes to the file do not affect the
      // upload. Ids run "sim-file-1", "sim-file-2" and so on; a failed upload uses up no number
      // and reports an empty id.
      id = "sim-file-" + std::to_string(++next_file_);
      store_[id] = bytes;
    }
  }
  Later(config_.notifyFrames, [this, code, filePath, id] { OnUploadFileComplete.Emit(code, filePath, id); });
  return kSuccess;
}

int SimulatedVoiceService::DownloadRecordedFile(const std::string& fileId, const std::string& downloadFilePath) {
  ops_.push_back("DownloadRecordedFile " + fileId + " " + downloadFilePath);
  if (!initialized_ || ptt_auth_.empty()) return kErrorNotInit;
  int code = config_.downloadCode;
  if (code == 0) {
    auto it = store_.find(fileId);
    if (it == store_.end())
      code = kErrorNotFound;
    else if (!WriteAll(downloadFilePath, it->second))
      code = kErrorFile;
  }
  Later(config_.notifyFrames,
        [this, code, downloadFilePath, fileId] { OnDownloadFileComplete.Emit(code, downloadFilePath, fileId); });
  return kSuccess;
}

int SimulatedVoiceService::PlayRecordedFile(const std::string& filePath, int voiceType) {
  ops_.push_back("PlayRecordedFile " + filePath);
  if (!initialized_) return kErrorNotInit;
  // The old playback is stopped even if the new file turns out not to be a recording, and this
  // inner stop is logged in ops_ as well.
  if (playing_) StopPlayFile();
  int ms = GetVoiceFileDuration(filePath);
  if (ms == 0) {
    // Not a recording: the playback ends at once, with the reason.
    Later(1, [this, filePath] { OnPlayFileComplete.Emit(kErrorFile, filePath); });
    return kSuccess;
  }
  playing_ = Playback{filePath, ms};
  return kSuccess;
}

int SimulatedVoiceService::StopPlayFile() {
  ops_.push_back("StopPlayFile");
  if (!playing_) return kSuccess;
  std::string path = playing_->path;
  playing_.reset();
  Later(1, [this, path] { OnPlayFileComplete.Emit(kPlayStopped, path); });
  return kSuccess;
}

int SimulatedVoiceService::SpeechToText(const std::string& fileId, const std::string& speechLanguage) {
  ops_.push_back("SpeechToText " + fileId + " " + speechLanguage);
  if (!initialized_ || ptt_auth_.empty()) return kErrorNotInit;
  int code = config_.speechCode;
  if (code == 0 && !store_.count(fileId)) code = kErrorNotFound;
  std::string text = code == 0 ? config_.speechText : "";
  Later(config_.notifyFrames, [this, code, fileId, text] { OnSpeechToTextComplete.Emit(code, fileId, text); });
  return kSuccess;
}

int SimulatedVoiceService::GetVoiceFileDuration(const std::string& filePath) {
  std::string bytes;
  if (!ReadAll(filePath, bytes)) return 0;
  return DurationOf(bytes);
}

void SimulatedVoiceService::Poll() {
  ++polls_;
  if (recording_) {
    ++recording_->frames;
    // Tested against the current max_ms_, so SetMaxMessageLength also affects a running recording.
    // The completion goes through Later and is therefore due one Poll after this one.
    if (recording_->frames * config_.frameMs >= max_ms_) FinishRecording();
  }
  if (playing_) {
    playing_->remainingMs -= config_.frameMs;
    if (playing_->remainingMs <= 0) {
      std::string path = playing_->path;
      playing_.reset();
      // Due now rather than through Later, so the loop below delivers it in this same Poll, after
      // callbacks queued earlier that are also due.
      pending_.push_back({polls_, [this, path] { OnPlayFileComplete.Emit(kSuccess, path); }});
    }
  }
  // Due callbacks are moved out before any runs, because a handler may call back into the service
  // and append to pending_. Both lists keep the queue order.
  std::vector<Pending> due, later;
  for (auto& p : pending_) (p.due <= polls_ ? due : later).push_back(std::move(p));
  pending_ = std::move(later);
  for (auto& p : due) p.deliver();
}

}  // namespace lt
