// The voice service as the host's voice layer uses it: a context (initialisation, rooms, the
// per-frame Poll), audio control (microphone, speaker) and voice messages (record, upload,
// download, play, speech to text), each long operation finishing with a completion
// notification.
//
// Invariants:
//   * Frame thread only. Notifications are delivered only from Poll(), never inside the call
//     that started the operation, so a handler can always subscribe before its result comes.
//   * A notification reaches every handler subscribed when it is delivered; a handler may
//     unsubscribe itself (or others) while it runs, and a handler removed during delivery is
//     not called afterwards.
//   * There is always a current service: until one is installed, the first use creates the
//     simulated one. A device port installs the vendor SDK behind the same interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lt {

// A list of handlers for one kind of notification.
template <class... A>
class VoiceEvent {
 public:
  using Handler = std::function<void(A...)>;
  int Add(Handler h) {
    handlers_.emplace_back(++next_, std::make_shared<Handler>(std::move(h)));
    return next_;
  }
  void Remove(int id) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
      if (it->first == id) {
        handlers_.erase(it);
        return;
      }
  }
  size_t size() const { return handlers_.size(); }
  void Emit(A... args) {
    // Walk a snapshot; a handler removed meanwhile is skipped.
    auto snapshot = handlers_;
    for (auto& [id, h] : snapshot) {
      bool still = false;
      for (auto& [other, _] : handlers_) still = still || other == id;
      if (still) (*h)(args...);
    }
  }

 private:
  std::vector<std::pair<int, std::shared_ptr<Handler>>> handlers_;
  int next_ = 0;
};

class VoiceService {
 public:
  static constexpr int kSuccess = 0;

  virtual ~VoiceService() = default;

  // Context.
  virtual int Init(const std::string& sdkAppId, const std::string& openId) = 0;
  virtual int CheckMicPermission() = 0;
  virtual int EnterRoom(const std::string& roomId, int roomType, const std::vector<uint8_t>& authBuffer) = 0;
  virtual int ExitRoom() = 0;
  virtual bool IsRoomEntered() const = 0;
  virtual void Poll() = 0;
  VoiceEvent<int, const std::string&> OnEnterRoomComplete;  // error, error text
  VoiceEvent<int, const std::string&> OnExitRoomComplete;

  // Audio control.
  virtual int EnableMic(bool enabled) = 0;
  virtual int EnableSpeaker(bool enabled) = 0;

  // Voice messages.
  virtual int SetMaxMessageLength(int msTime) = 0;
  virtual int ApplyPTTAuthbuffer(const std::vector<uint8_t>& authBuffer) = 0;
  virtual int StartRecording(const std::string& filePath) = 0;
  virtual int StopRecording() = 0;
  virtual int UploadRecordedFile(const std::string& filePath) = 0;
  virtual int DownloadRecordedFile(const std::string& fileId, const std::string& downloadFilePath) = 0;
  virtual int PlayRecordedFile(const std::string& filePath) = 0;
  virtual int PlayRecordedFile(const std::string& filePath, int voiceType) = 0;
  virtual int StopPlayFile() = 0;
  virtual int SpeechToText(const std::string& fileId, const std::string& speechLanguage) = 0;
  // Milliseconds, or 0 for a file that is not a recording.
  virtual int GetVoiceFileDuration(const std::string& filePath) = 0;
  VoiceEvent<int, const std::string&> OnRecordFileComplete;                        // code, path
  VoiceEvent<int, const std::string&, const std::string&> OnUploadFileComplete;    // code, path, file id
  VoiceEvent<int, const std::string&, const std::string&> OnDownloadFileComplete;  // code, path, file id
  VoiceEvent<int, const std::string&> OnPlayFileComplete;                          // code, path
  VoiceEvent<int, const std::string&, const std::string&> OnSpeechToTextComplete;  // code, file id, text
};

// The authentication buffer for a room (empty room: voice messages only). Ours is
// "LTAUTH1", the four fields and a keyed digest; it carries the key only through the digest.
std::vector<uint8_t> GenAuthBuffer(int appId, const std::string& roomId, const std::string& openId,
                                   const std::string& key);

namespace Voice {
VoiceService& CurrentService();
// Replaces the current service; null goes back to a fresh simulated one on next use.
void SetCurrentService(std::unique_ptr<VoiceService> service);
}  // namespace Voice

}  // namespace lt
