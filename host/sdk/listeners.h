// The bridge's listeners: each turns one result from the Android side into a callback JSON
// text (keys in a fixed order) and hands it to SDK::OnSdkCallback. They hold no state: all
// listeners of one class behave alike, and the reward-video listener reads the ad id of the
// current request from the live SDK manager.
#pragma once

#include <string>

namespace lt {

class IListenerBase {
 public:
  virtual ~IListenerBase() = default;
};

class ILoginListener : public IListenerBase {
 public:
  virtual void onSuccess(const std::string& msg) = 0;
  virtual void onCancel() = 0;
  virtual void onFailed(const std::string& msg) = 0;
};
class ISwitchAccountLoginListener : public IListenerBase {
 public:
  virtual void onSuccess(const std::string& msg) = 0;
  virtual void onCancel() = 0;
  virtual void onFailed(const std::string& msg) = 0;
};
// The four listeners with a plain success and a failure.
class IInitListener : public IListenerBase {
 public:
  virtual void onSuccess() = 0;
  virtual void onFailed(const std::string& msg) = 0;
};
class IAgreementListener : public IListenerBase {
 public:
  virtual void onSuccess() = 0;
  virtual void onFailed(const std::string& msg) = 0;
};
class IExitListener : public IListenerBase {
 public:
  virtual void onSuccess() = 0;
  virtual void onFailed(const std::string& msg) = 0;
};
class ILoginOutListener : public IListenerBase {
 public:
  virtual void onSuccess() = 0;
  virtual void onFailed(const std::string& msg) = 0;
};
class IRewardVideoAdListener : public IListenerBase {
 public:
  virtual void onAdShow() = 0;
  virtual void onVideoComplete() = 0;
  virtual void onAdVideoBarClick() = 0;
  virtual void onSkippedVideo() = 0;
  virtual void onAdClose() = 0;
  virtual void onError(const std::string& msg) = 0;
};

class InitListener : public IInitListener {
 public:
  void onSuccess() override;
  void onFailed(const std::string& msg) override;
};
class AgreementListener : public IAgreementListener {
 public:
  void onSuccess() override;
  void onFailed(const std::string& msg) override;
};
// onSuccess expects msg to be JSON with the strings "id" and "sdkLoginParam"; anything else
// is refused with an error line and reaches no script.
class LoginListener : public ILoginListener {
 public:
  void onSuccess(const std::string& msg) override;
  void onCancel() override;
  void onFailed(const std::string& msg) override;
};
class SwitchAccountLoginListener : public ISwitchAccountLoginListener {
 public:
  void onSuccess(const std::string& msg) override;
  void onCancel() override;
  void onFailed(const std::string& msg) override;
};
class ExitListener : public IExitListener {
 public:
  void onSuccess() override;
  void onFailed(const std::string& msg) override;
};
class LoginOutListener : public ILoginOutListener {
 public:
  void onSuccess() override;
  void onFailed(const std::string& msg) override;
};
class RewardVideoListener : public IRewardVideoAdListener {
 public:
  void onAdShow() override;
  void onVideoComplete() override {}
  void onAdVideoBarClick() override {}
  void onSkippedVideo() override {}
  void onAdClose() override;
  void onError(const std::string& msg) override;
};

}  // namespace lt
