// SimulatedVoiceService: an in-process voice service for headless runs and tests. Rooms are
// names; a recording lasts as many frames (Poll calls) as pass between StartRecording and
// StopRecording, each standing for `frameMs`, and produces a real file; uploads keep the
// file's bytes under a new file id in an in-memory store; downloads write them back out;
// speech to text answers the configured text; playback lasts the recording's duration.
//
// Codes are the simulation's own (the vendor's are the vendor's), except that a recording
// shorter than `minRecordMs` finishes with 4103, as scripts and the voice layer expect.
//
// Invariants:
//   * Every completion is delivered by a later Poll than the call that started it (the
//     playback and recording ends that Poll itself detects are delivered by that same Poll).
//   * Notifications are delivered in the order they were queued.
//   * At most one recording and one playback at a time; starting a playback stops the one in
//     progress, which completes with kPlayStopped.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/voice_service.h"

namespace lt {

class SimulatedVoiceService : public VoiceService {
 public:
  static constexpr int kErrorInvalidArgument = 4097;
  static constexpr int kErrorNotInit = 4098;
  static constexpr int kErrorBusy = 4099;
  static constexpr int kErrorFile = 4101;
  static constexpr int kRecordTooShort = 4103;
  static constexpr int kErrorNotRecording = 4104;
  static constexpr int kErrorNotInRoom = 1004;
  static constexpr int kErrorAuth = 7015;
  static constexpr int kErrorNotFound = 12292;
  static constexpr int kPlayStopped = 20485;

  struct Config {
    std::string appId;   // non-empty: Init refuses any other id with kErrorAuth
    std::string appKey;  // non-empty: room entry and voice messages need a buffer made with it
    int initCode = 0;
    int micPermissionCode = 0;
    int enterRoomError = 0;  // non-zero: room entry completes with it
    std::string enterRoomErrorInfo = "simulated failure";
    int frameMs = 33;
    int minRecordMs = 1000;
    int uploadCode = 0;    // non-zero: uploads complete with it
    int downloadCode = 0;  // non-zero: downloads complete with it
    int speechCode = 0;    // non-zero: speech to text completes with it
    std::string speechText = "你好";
    int notifyFrames = 1;  // frames from an upload, download or conversion to its completion
  };

  Config& config() { return config_; }

  // Test view.
  bool initialized() const { return initialized_; }
  const std::string& open_id() const { return open_id_; }
  const std::string& room() const { return room_; }
  int room_type() const { return room_type_; }
  bool mic_enabled() const { return mic_; }
  bool speaker_enabled() const { return speaker_; }
  int max_message_ms() const { return max_ms_; }
  bool recording() const { return recording_.has_value(); }
  bool playing() const { return playing_.has_value(); }
  const std::map<std::string, std::string>& uploaded() const { return store_; }
  // One line per voice-message operation, in call order ("StartRecording <path>", ...).
  const std::vector<std::string>& operations() const { return ops_; }

  int Init(const std::string& sdkAppId, const std::string& openId) override;
  int CheckMicPermission() override { return config_.micPermissionCode; }
  int EnterRoom(const std::string& roomId, int roomType, const std::vector<uint8_t>& authBuffer) override;
  int ExitRoom() override;
  bool IsRoomEntered() const override { return entered_; }
  void Poll() override;

  int EnableMic(bool enabled) override;
  int EnableSpeaker(bool enabled) override;

  int SetMaxMessageLength(int msTime) override;
  int ApplyPTTAuthbuffer(const std::vector<uint8_t>& authBuffer) override;
  int StartRecording(const std::string& filePath) override;
  int StopRecording() override;
  int UploadRecordedFile(const std::string& filePath) override;
  int DownloadRecordedFile(const std::string& fileId, const std::string& downloadFilePath) override;
  int PlayRecordedFile(const std::string& filePath) override { return PlayRecordedFile(filePath, 0); }
  int PlayRecordedFile(const std::string& filePath, int voiceType) override;
  int StopPlayFile() override;
  int SpeechToText(const std::string& fileId, const std::string& speechLanguage) override;
  int GetVoiceFileDuration(const std::string& filePath) override;

 private:
  struct Recording {
    std::string path;
    int frames = 0;
  };
  struct Playback {
    std::string path;
    int remainingMs = 0;
  };
  struct Pending {
    long long due;
    std::function<void()> deliver;
  };
  void Later(int frames, std::function<void()> deliver);
  void FinishRecording();
  bool AuthOk(const std::vector<uint8_t>& buffer, const std::string& roomId) const;

  Config config_;
  bool initialized_ = false;
  std::string open_id_;
  bool entered_ = false;
  std::string room_;
  int room_type_ = 0;
  bool mic_ = false, speaker_ = false;
  int max_ms_ = 60000;
  std::vector<uint8_t> ptt_auth_;
  std::optional<Recording> recording_;
  std::optional<Playback> playing_;
  std::map<std::string, std::string> store_;  // file id -> bytes
  int next_file_ = 0;
  long long polls_ = 0;
  std::vector<Pending> pending_;
  std::vector<std::string> ops_;
};

}  // namespace lt
