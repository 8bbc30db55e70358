// The boot object's update chain in process, on the packed example content read through
// file:// addresses (the web requests are the engine's real ones): the gate to the hand-over,
// late unpacking in order, a bundle needed before its late turn, and a remote manifest without
// download bases.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/settings.h"
#include "engine/io/paths.h"
#include "engine/io/prefs.h"
#include "host/boot/bootstrap.h"
#include "host/boot/game_global.h"
#include "host/boot/register_boot.h"
#include "host/boot/zip_wrapper.h"
#include "host/log/log_center.h"
#include "host/resources/hot_res_manager.h"
#include "host/resources/register_resources.h"
#include "host/script/helper.h"
#include "host/script/register_helper.h"
#include "tests/host/script/script_fixture.h"
#include "tests/support/test_files.h"

#if defined(LANTHORN_EXAMPLE_PACKAGED) && defined(LANTHORN_EXAMPLE_SERVER)
namespace lt::test {
namespace {
namespace fs = std::filesystem;

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// Removes the manifest line naming `name` (the packer writes one element a line).
std::string DropEntry(const std::string& xml, const std::string& name) {
  std::istringstream in(xml);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.find("name=\"" + name + "\"") == std::string::npos) out += line + "\n";
  return out;
}

class UpdateChainTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    RegisterHelperHost();
    RegisterResourcesHost();
    RegisterBootHost();
    HotResManager::Reset();
    ZIPWrapper::Reset();
    HotResManager::UseHotBundle = true;
    // A copy of the packaged directory, and a server manifest whose base is the built server
    // folder read through file://.
    fs::copy(LANTHORN_EXAMPLE_PACKAGED, dir_ / "packaged", fs::copy_options::recursive);
    fs::create_directories(dir_ / "persistent");
    fs::create_directories(dir_ / "remote");
    remote_ = Replace(ReadAll(fs::path(LANTHORN_EXAMPLE_SERVER) / "version.xml"), "http://127.0.0.1:8000/",
                      "file://" + std::string(LANTHORN_EXAMPLE_SERVER) + "/");
    Paths::Configure((dir_ / "packaged").string(), (dir_ / "persistent").string(), dir_.string());
    PlayerPrefs::Open((dir_ / "persistent" / "prefs.db").string());
    Settings::Set("url_ver", "file://" + (dir_ / "remote" / "version.xml").string());
    Settings::Set("url_report", "file://" + (dir_ / "no-collector").string());
    GameGlobal::Load();
    Script("Main.lua", "finished = {}; function Main_OnDownloadFinish(r, t, p, n) finished[#finished + 1] = n end");
    Script("SceneManager.lua", "return {}");
  }
  void TearDown() override {
    logic_.reset();
    Helper::mainLogicObj = nullptr;
    ScriptFixture::TearDown();
    ZIPWrapper::Reset();
    HotResManager::Reset();
    LogCenter::Release();
    PlayerPrefs::Close();
    Settings::Clear();
    GameGlobal::Load();
  }
  Bootstrap* Boot() {
    WriteAll(dir_ / "remote" / "version.xml", remote_);
    logic_ = GameObject::Create("GameLogic");
    Helper::mainLogicObj = logic_;
    return logic_->AddComponent<Bootstrap>();
  }
  // Steps until `done` holds, at most `frames` frames. Each frame also lends the decoder
  // thread a little real time (it polls its queue every 20 ms while late unpacking runs).
  template <class F>
  bool StepUntil(F done, int frames = 6000) {
    for (int i = 0; i < frames && !done(); ++i) {
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  int Count(const std::string& text) const {
    return static_cast<int>(std::count_if(logs_.begin(), logs_.end(), [&](const LogLine& l) { return l.text == text; }));
  }
  std::string remote_;
  Handle<GameObject> logic_;
};

TEST_F(UpdateChainTest, HandsOverOnceThenUnpacksLateInAscendingOrder) {
  Bootstrap* boot = Boot();
  Step();
  EXPECT_EQ(boot->tips(), "开始加载服务器资源版本文件");
  ASSERT_TRUE(StepUntil([&] { return boot->loading_over; }));
  EXPECT_EQ(boot->updateStats().atOnce, 1) << "res is unpacked before the hand-over";
  EXPECT_EQ(HotResManager::items_["res"].zipStatus, eZipStatus_Finish);
  EXPECT_TRUE(fs::exists(dir_ / "persistent" / "res"));
  EXPECT_EQ(HotResManager::items_["lua"].path, ePath_Packaged);
  EXPECT_NE(HotResManager::Pb_(), nullptr) << "Cache opened the three bundles";
  EXPECT_EQ(boot->download.files_total, 0) << "everything is packaged";
  // The persistent manifest was written at the gate, with the unpacked archive.
  EXPECT_NE(ReadAll(dir_ / "persistent" / "version.xml").find("name=\"res\""), std::string::npos);

  // Late unpacking: order 2 (ui_login) before order 3 (sound_hit).
  ASSERT_TRUE(boot->isLateZipping || boot->lateUnZipList.size() == 2u);
  ASSERT_TRUE(StepUntil([&] { return boot->UpdateSettled(); }));
  EXPECT_EQ(boot->updateStats().late, 2);
  const std::string saved = ReadAll(dir_ / "persistent" / "version.xml");
  EXPECT_LT(saved.find("name=\"ui_login\""), saved.find("name=\"sound_hit\"")) << saved;
  EXPECT_NE(saved.find("name=\"sound_hit\" ver=\"1\" md5=\"" + HotResManager::items_["sound_hit"].md5 + "\" pack=\"0\" zipDone=\"1\""),
            std::string::npos)
      << saved;
  EXPECT_EQ(boot->GetCurUnZipFileOrder(), 0);

  // The gate runs the hand-over only once.
  boot->CheckLoading();
  EXPECT_EQ(Count("运行lua：Main"), 1);
}

TEST_F(UpdateChainTest, ABundleNeededBeforeItsTurnIsUnpackedAtOnce) {
  Bootstrap* boot = Boot();
  ASSERT_TRUE(StepUntil([&] { return boot->loading_over; }));
  // The late task started with the hand-over and took order 2 (ui_login) at once; order 3 waits.
  ASSERT_EQ(boot->lateUnZipList, std::vector<std::string>{"sound_hit"});
  EXPECT_EQ(boot->GetCurUnZipFileOrder(), 2);
  EXPECT_EQ(boot->GetUnZipFileOrderSize(2), 0);
  EXPECT_EQ(boot->GetUnZipFileOrderSize(3), HotResManager::items_["sound_hit"].size);
  // Loaders in the scripts read the same through the boot object.
  Run("boot = Helper.mainLogicObj:GetComponent('Bootstrap')");
  EXPECT_EQ(Eval<int>("boot:GetCurUnZipFileOrder()"), 2);
  EXPECT_EQ(Eval<int>("boot:GetUnZipFileOrderSize(3)"), HotResManager::items_["sound_hit"].size);
  EXPECT_TRUE(Eval<bool>("boot.loading_over"));
  // sound_hit asked for now: unpacked on the spot, off the late list, bundle open.
  ASSERT_EQ(HotResManager::items_["sound_hit"].zipStatus, eZipStatus_Wait);
  ASSERT_NE(HotResManager::GetBundle("sound_hit"), nullptr);
  EXPECT_TRUE(boot->lateUnZipList.empty());
  EXPECT_EQ(HotResManager::items_["sound_hit"].zipStatus, eZipStatus_Finish);
  // ui_login, in the decoder's hands meanwhile, is waited for when asked for.
  ASSERT_NE(HotResManager::GetBundle("ui_login"), nullptr);
  ASSERT_TRUE(StepUntil([&] { return boot->UpdateSettled(); }));
  EXPECT_EQ(boot->updateStats().late, 1);
  // The on-demand unpacking is not recorded: the next start unpacks it again.
  const std::string saved = ReadAll(dir_ / "persistent" / "version.xml");
  EXPECT_EQ(saved.find("name=\"sound_hit\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("name=\"ui_login\""), std::string::npos) << saved;
}

TEST_F(UpdateChainTest, MissingFilesAreFetchedAndASecondStartFetchesNothing) {
  // An installation without "pb" and without the archive of "sound_hit".
  const fs::path pk = dir_ / "packaged" / "version.xml";
  WriteAll(pk, DropEntry(DropEntry(ReadAll(pk), "pb"), "sound_hit"));
  fs::remove(dir_ / "packaged" / "pb");
  fs::remove(dir_ / "packaged" / "sound_hit.zip");
  Bootstrap* boot = Boot();
  ASSERT_TRUE(StepUntil([&] { return boot->UpdateSettled(); }));
  EXPECT_EQ(boot->download.files_total, 2);
  EXPECT_EQ(boot->download.files_updated, 2);
  EXPECT_EQ(ReadAll(dir_ / "persistent" / "pb"), ReadAll(fs::path(LANTHORN_EXAMPLE_SERVER) / "pb"));
  EXPECT_EQ(ReadAll(dir_ / "persistent" / "sound_hit"), ReadAll(fs::path(LANTHORN_EXAMPLE_SERVER) / "sound_hit"))
      << "the downloaded archive was decoded";
  EXPECT_EQ(HotResManager::items_["sound_hit"].zipStatus, eZipStatus_Finish);
  const std::string saved = ReadAll(dir_ / "persistent" / "version.xml");
  EXPECT_NE(saved.find("name=\"pb\""), std::string::npos);
  EXPECT_NE(saved.find("name=\"sound_hit\" ver=\"1\""), std::string::npos);

  // A second start of the same installation.
  DestroyImmediate(logic_.get());
  Step();
  HotResManager::Reset();
  ZIPWrapper::Reset();
  Bootstrap* again = Boot();
  ASSERT_TRUE(StepUntil([&] { return again->UpdateSettled(); }));
  EXPECT_EQ(again->download.files_total, 0);
  EXPECT_EQ(HotResManager::items_["pb"].path, ePath_PersistantDataPath);
}

TEST_F(UpdateChainTest, AFileWrongOnEveryBaseIsReportedOnceAndFallsBack) {
  // pb is not installed and the server's copy never matches its manifest MD5.
  const fs::path pk = dir_ / "packaged" / "version.xml";
  WriteAll(pk, DropEntry(ReadAll(pk), "pb"));
  fs::remove(dir_ / "packaged" / "pb");
  const size_t at = remote_.find("md5=\"", remote_.find("name=\"pb\""));
  ASSERT_NE(at, std::string::npos);
  remote_.replace(at + 5, 32, std::string(32, '0'));
  Bootstrap* boot = Boot();
  ASSERT_TRUE(StepUntil([&] { return boot->UpdateSettled(); }));
  EXPECT_FALSE(fs::exists(dir_ / "persistent" / "pb")) << "wrong bytes are never stored";
  EXPECT_EQ(HotResManager::items_["pb"].path, ePath_Packaged) << "the old or packaged copy is what there is";
  // The failure line once, in the log and at the exception reporter.
  ASSERT_TRUE(Helper::logReporter);
  ASSERT_EQ(Helper::logReporter->exception_items_.size(), 1u);
  EXPECT_EQ(Helper::logReporter->exception_items_[0].message_.rfind("获取 pb 失败 md5 = ", 0), 0u);
  EXPECT_EQ(std::count_if(logs_.begin(), logs_.end(),
                          [](const LogLine& l) { return l.text.rfind("获取 pb 失败 md5 = ", 0) == 0; }),
            1);
}

TEST_F(UpdateChainTest, WithoutDownloadBasesMissingFilesFallBackAndTheGateOpens) {
  remote_ = Replace(remote_, "url=\"file://" + std::string(LANTHORN_EXAMPLE_SERVER) + "/\" ", "");
  const fs::path pk = dir_ / "packaged" / "version.xml";
  WriteAll(pk, DropEntry(ReadAll(pk), "image_logo.png"));
  Bootstrap* boot = Boot();
  ASSERT_TRUE(StepUntil([&] { return boot->loading_over; }));
  EXPECT_TRUE(LoggedContaining("no download address for image_logo.png"));
  EXPECT_EQ(HotResManager::items_["image_logo.png"].path, ePath_Packaged) << "the packaged copy is what there is";
}

TEST_F(UpdateChainTest, AnUnreachableManifestIsRetriedWithoutLimitBehindTheMessageBox) {
  Bootstrap* boot = Boot();
  fs::remove(dir_ / "remote" / "version.xml");
  // Every endpoint fails (the three default to one address): the box, a pause, and around again.
  ASSERT_TRUE(StepUntil([&] { return LoggedContaining("message box: 网络环境不佳，更新资源失败，请检查网络！"); }));
  Step(120);
  EXPECT_FALSE(boot->loading_over);
  EXPECT_TRUE(LoggedContaining("loading: 加载服务器版本信息文件失败，网络异常或者文件不存在3"));
  const auto attempts = std::count_if(logs_.begin(), logs_.end(), [](const LogLine& l) {
    return l.type == LogType::Error && l.text.find(" 失败 request.Response =") != std::string::npos;
  });
  EXPECT_GE(attempts, 6) << "the three endpoints were tried at least twice";
  // The server comes back: the next round goes on.
  WriteAll(dir_ / "remote" / "version.xml", remote_);
  ASSERT_TRUE(StepUntil([&] { return boot->loading_over; }));
}

TEST_F(UpdateChainTest, DamagedPackagedArchivesAreLoggedLeftUnrecordedAndTheRestGoesOn) {
  // res (unpacked at once) and ui_login (late, order 2) have bodies that do not decode.
  for (const char* name : {"res.zip", "ui_login.zip"}) {
    std::string bytes = ReadAll(dir_ / "packaged" / name);
    for (size_t i = 13; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    WriteAll(dir_ / "packaged" / name, bytes);
  }
  Bootstrap* boot = Boot();
  ASSERT_TRUE(StepUntil([&] { return boot->UpdateSettled(); })) << "the gate does not wait for a broken archive";
  EXPECT_TRUE(LoggedContaining("LoadVersionUnderPackagedData res does not unpack"));
  EXPECT_TRUE(LoggedContaining("LateUnZipFiles ui_login did not unpack"));
  EXPECT_FALSE(fs::exists(dir_ / "persistent" / "res")) << "no half-written output";
  EXPECT_FALSE(fs::exists(dir_ / "persistent" / "ui_login"));
  EXPECT_EQ(boot->updateStats().atOnce, 0);
  EXPECT_EQ(boot->updateStats().late, 1) << "sound_hit, after the broken one, was unpacked";
  EXPECT_TRUE(fs::exists(dir_ / "persistent" / "sound_hit"));
  const std::string saved = ReadAll(dir_ / "persistent" / "version.xml");
  EXPECT_EQ(saved.find("name=\"res\""), std::string::npos) << "the next start tries again";
  EXPECT_EQ(saved.find("name=\"ui_login\""), std::string::npos);
  EXPECT_NE(saved.find("name=\"sound_hit\""), std::string::npos);
}

TEST_F(UpdateChainTest, ManifestsThatDoNotParse) {
  struct Case {
    const char* which;   // the manifest replaced by garbage
    int downloads;       // files fetched afterwards
    const char* logged;  // part of the error line
  } cases[] = {
      // The packaged one counts as missing: every file is fetched.
      {"packaged", 6, "packaged"},
      // The persistent one is set aside and started afresh: archives are unpacked again.
      {"persistent", 0, "set aside as version.xml.broken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.which);
    logs_.clear();
    fs::remove_all(dir_ / "persistent");
    fs::create_directories(dir_ / "persistent");
    if (std::string(c.which) == "packaged")
      WriteAll(dir_ / "packaged" / HotResManager::DecodePackagedFileName("version.xml"), "<root><file");
    else
      WriteAll(dir_ / "persistent" / "version.xml", "not xml at all");
    Bootstrap* boot = Boot();
    ASSERT_TRUE(StepUntil([&] { return boot->UpdateSettled(); }));
    EXPECT_TRUE(LoggedContaining(c.logged));
    EXPECT_EQ(boot->download.files_updated, c.downloads);
    if (std::string(c.which) == "persistent") EXPECT_EQ(boot->updateStats().atOnce, 1);
    for (const auto& [name, item] : HotResManager::items_)
      if (HotResManager::IsUsePack(item.pack)) EXPECT_NE(item.path, ePath_None) << name;
    DestroyImmediate(logic_.get());
    Step();
    HotResManager::Reset();
    ZIPWrapper::Reset();
    fs::remove_all(dir_ / "packaged");
    fs::copy(LANTHORN_EXAMPLE_PACKAGED, dir_ / "packaged", fs::copy_options::recursive);
  }
}

}  // namespace
}  // namespace lt::test
#endif
