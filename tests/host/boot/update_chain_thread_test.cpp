// The boot object's update chain in process, on the packed example content: the installation
// read through file:// addresses, the server's files from a real HTTP server on loopback (the
// web requests are the engine's real ones): the gate to the hand-over, late unpacking in order,
// a bundle needed before its late turn, a remote manifest without usable download bases, and
// archives that pass their checksum but do not decode while the loading screen shows.
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/core/md5.h"
#include "engine/core/settings.h"
#include "engine/io/paths.h"
#include "engine/io/prefs.h"
#include "host/boot/bootstrap.h"
#include "host/boot/game_global.h"
#include "host/boot/pack_archive.h"
#include "host/boot/register_boot.h"
#include "host/boot/screen_fitting.h"
#include "host/boot/start_scene.h"
#include "host/boot/zip_wrapper.h"
#include "host/log/log_center.h"
#include "host/resources/hot_res_manager.h"
#include "host/resources/register_resources.h"
#include "host/script/helper.h"
#include "host/script/register_script.h"
#include "tests/host/script/script_fixture.h"
#include "tests/support/loopback_http.h"
#include "tests/support/test_files.h"

#if defined(LANTHORN_EXAMPLE_PACKAGED) && defined(LANTHORN_EXAMPLE_SERVER)
namespace lt::test {
namespace {
namespace fs = std::filesystem;

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string Md5(const std::string& bytes) { return Md5Hex(bytes); }

// Replaces the value of attribute `attr` on the manifest line naming `name`.
std::string SetAttr(std::string xml, const std::string& name, const std::string& attr, const std::string& value) {
  const size_t line = xml.find("name=\"" + name + "\"");
  if (line == std::string::npos) return xml;
  const size_t at = xml.find(" " + attr + "=\"", line);
  if (at == std::string::npos) return xml;
  const size_t begin = at + attr.size() + 3;
  xml.replace(begin, xml.find('"', begin) - begin, value);
  return xml;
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
    RegisterScriptHost();
    RegisterResourcesHost();
    RegisterBootHost();
    HotResManager::Reset();
    ZIPWrapper::Reset();
    HotResManager::UseHotBundle = true;
    // A copy of the packaged directory, and the built server folder served over HTTP on a
    // kernel-chosen port (a file a test puts in `served_` is answered instead).
    fs::copy(LANTHORN_EXAMPLE_PACKAGED, dir_ / "packaged", fs::copy_options::recursive);
    fs::create_directories(dir_ / "persistent");
    fs::create_directories(dir_ / "remote");
    server_.Get(R"(/(.+))", [this](const httplib::Request& q, httplib::Response& r) {
      const std::string name = q.matches[1];
      std::lock_guard<std::mutex> lock(mu_);
      ++hits_[name];
      auto found = served_.find(name);
      const fs::path file = fs::path(LANTHORN_EXAMPLE_SERVER) / name;
      if (found != served_.end()) {
        r.set_content(found->second, "application/octet-stream");
      } else if (name.find("..") == std::string::npos && fs::is_regular_file(file)) {
        r.set_content(ReadAll(file), "application/octet-stream");
      } else {
        r.status = 404;
      }
    });
    server_.set_keep_alive_max_count(1);  // no idle connection holds stop() up
    ASSERT_TRUE(http_.Start());
    port_ = http_.port();
    remote_ = Replace(ReadAll(fs::path(LANTHORN_EXAMPLE_SERVER) / "version.xml"), "http://127.0.0.1:8000/", Base());
    Paths::Configure((dir_ / "packaged").string(), (dir_ / "persistent").string(), dir_.string());
    PlayerPrefs::Open((dir_ / "persistent" / "prefs.db").string());
    Settings::Set("url_ver", "file://" + (dir_ / "remote" / "version.xml").string());
    Settings::Set("url_report", "file://" + (dir_ / "no-collector").string());
    GameGlobal::Load();
    Script("Main.lua", "finished = {}; function Main_OnDownloadFinish(r, t, p, n) finished[#finished + 1] = n end");
    Script("SceneManager.lua", "return {}");
  }
  void TearDown() override {
    http_.Stop();
    logic_.reset();
    loadingScreen_.reset();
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
  // A start with the executable's start scene: the loading screen stays shown throughout, and
  // it starts the boot object once it is ready.
  Bootstrap* BootWithLoadingScreen() {
    WriteAll(dir_ / "remote" / "version.xml", remote_);
    StartScene scene = BuildStartScene(StartSceneOptions{});
    logic_ = scene.logic;
    loadingScreen_ = scene.loadingScreen;
    return scene.boot;
  }
  // Ends a start the way the process end does, so that the next Boot is a new start of the
  // same installation.
  void EndStart() {
    if (logic_) DestroyImmediate(logic_.get());
    if (loadingScreen_) DestroyImmediate(loadingScreen_.get());
    Step();
    logic_.reset();
    loadingScreen_.reset();
    HotResManager::Reset();
    ZIPWrapper::Reset();
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  void Serve(const std::string& name, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mu_);
    served_[name] = bytes;
  }
  int Hits(const std::string& name) {
    std::lock_guard<std::mutex> lock(mu_);
    return hits_[name];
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
    return static_cast<int>(
        std::count_if(logs_.begin(), logs_.end(), [&](const LogLine& l) { return l.text == text; }));
  }
  std::string remote_;
  Handle<GameObject> logic_;
  Handle<GameObject> loadingScreen_;
  LoopbackHttpServer http_;
  httplib::Server& server_ = http_.server();
  int port_ = 0;
  std::mutex mu_;
  std::map<std::string, std::string> served_;
  std::map<std::string, int> hits_;
};

TEST_F(UpdateChainTest, HandsOverOnceThenUnpacksLateInAscendingOrder) {
  Bootstrap* boot = Boot();
  Step();
  EXPECT_EQ(boot->tips(), "开始加载服务器资源版本文件");
  ASSERT_TRUE(StepUntil([&] { return boot->loading_over; }));
  EXPECT_EQ(boot->updateStats().atOnce, 1) << "res is unpacked before the hand-over";
  EXPECT_EQ(HotResManager::items["res"].zipStatus, eZipStatus_Finish);
  EXPECT_TRUE(fs::exists(dir_ / "persistent" / "res"));
  EXPECT_EQ(HotResManager::items["lua"].path, ePath_Packaged);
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
  EXPECT_NE(saved.find("name=\"sound_hit\" ver=\"1\" md5=\"" + HotResManager::items["sound_hit"].md5 +
                       "\" pack=\"0\" zipDone=\"1\""),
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
  EXPECT_EQ(boot->GetUnZipFileOrderSize(3), HotResManager::items["sound_hit"].size);
  // Loaders in the scripts read the same through the boot object.
  Run("boot = Helper.mainLogicObj:GetComponent('Bootstrap')");
  EXPECT_EQ(Eval<int>("boot:GetCurUnZipFileOrder()"), 2);
  EXPECT_EQ(Eval<int>("boot:GetUnZipFileOrderSize(3)"), HotResManager::items["sound_hit"].size);
  EXPECT_TRUE(Eval<bool>("boot.loading_over"));
  // sound_hit asked for now: unpacked on the spot, off the late list, bundle open.
  ASSERT_EQ(HotResManager::items["sound_hit"].zipStatus, eZipStatus_Wait);
  ASSERT_NE(HotResManager::GetBundle("sound_hit"), nullptr);
  EXPECT_TRUE(boot->lateUnZipList.empty());
  EXPECT_EQ(HotResManager::items["sound_hit"].zipStatus, eZipStatus_Finish);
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
  // The bytes the wire carried: the archive, not the catalogue's unpacked size.
  EXPECT_EQ(boot->updateStats().bytes,
            static_cast<int64_t>(fs::file_size(fs::path(LANTHORN_EXAMPLE_SERVER) / "pb") +
                                 fs::file_size(fs::path(LANTHORN_EXAMPLE_SERVER) / "sound_hit.zip")));
  EXPECT_EQ(HotResManager::items["sound_hit"].zipStatus, eZipStatus_Finish);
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
  EXPECT_EQ(HotResManager::items["pb"].path, ePath_PersistantDataPath);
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
  EXPECT_EQ(HotResManager::items["pb"].path, ePath_Packaged) << "the old or packaged copy is what there is";
  // The failure line once, in the log and at the exception reporter.
  ASSERT_TRUE(Helper::logReporter);
  ASSERT_EQ(Helper::logReporter->exception_items_.size(), 1u);
  EXPECT_EQ(Helper::logReporter->exception_items_[0].message_.rfind("获取 pb 失败 md5 = ", 0), 0u);
  EXPECT_EQ(std::count_if(logs_.begin(), logs_.end(),
                          [](const LogLine& l) { return l.text.rfind("获取 pb 失败 md5 = ", 0) == 0; }),
            1);
}

TEST_F(UpdateChainTest, WithoutDownloadBasesMissingFilesFallBackAndTheGateOpens) {
  remote_ = Replace(remote_, "url=\"" + Base() + "\" ", "");
  const fs::path pk = dir_ / "packaged" / "version.xml";
  WriteAll(pk, DropEntry(ReadAll(pk), "image_logo.png"));
  Bootstrap* boot = Boot();
  ASSERT_TRUE(StepUntil([&] { return boot->loading_over; }));
  EXPECT_TRUE(LoggedContaining("no download address for image_logo.png"));
  EXPECT_EQ(HotResManager::items["image_logo.png"].path, ePath_Packaged) << "the packaged copy is what there is";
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
    if (std::string(c.which) == "persistent") {
      EXPECT_EQ(boot->updateStats().atOnce, 1);
    }
    for (const auto& [name, item] : HotResManager::items) {
      if (HotResManager::IsUsePack(item.pack)) {
        EXPECT_NE(item.path, ePath_None) << name;
      }
    }
    DestroyImmediate(logic_.get());
    Step();
    HotResManager::Reset();
    ZIPWrapper::Reset();
    fs::remove_all(dir_ / "packaged");
    fs::copy(LANTHORN_EXAMPLE_PACKAGED, dir_ / "packaged", fs::copy_options::recursive);
  }
}

// A remote manifest longer than the manifest limit is a failed request: the update retries
// behind the message box and goes on once the answer fits.
TEST_F(UpdateChainTest, AManifestPastItsLimitIsAFailedRequest) {
  const int64_t saved = DownloadLimits::manifestMaxBytes;
  DownloadLimits::manifestMaxBytes = static_cast<int64_t>(remote_.size()) - 1;
  Bootstrap* boot = Boot();
  ASSERT_TRUE(StepUntil([&] { return LoggedContaining("message box: 网络环境不佳，更新资源失败，请检查网络！"); }));
  EXPECT_FALSE(boot->loading_over);
  EXPECT_TRUE(LoggedContaining(" 失败 request.Response =0"));
  DownloadLimits::manifestMaxBytes = static_cast<int64_t>(remote_.size());
  const bool handedOver = StepUntil([&] { return boot->loading_over; });
  DownloadLimits::manifestMaxBytes = saved;
  EXPECT_TRUE(handedOver) << "a manifest of exactly the limit is read";
}

// Every damaged form of a downloaded archive that still matches its manifest checksum, fetched
// while the loading screen shows: the update completes, the item counts as a failed download
// (reported, the packaged copy used, nothing recorded, no output or temporary file left).
TEST_F(UpdateChainTest, ArchivesThatDoNotDecodeWhileTheLoadingScreenShowsLetTheUpdateComplete) {
  constexpr uint64_t kLimit = 64 * 1024;  // the unpacked-length limit of this test
  const std::string good = ReadAll(fs::path(LANTHORN_EXAMPLE_SERVER) / "sound_hit.zip");
  ASSERT_GT(good.size(), 40u);
  const int64_t plainSize = static_cast<int64_t>(fs::file_size(fs::path(LANTHORN_EXAMPLE_SERVER) / "sound_hit"));
  auto withLength = [&](std::string a, uint64_t v) {
    for (int i = 0; i < 8; ++i) a[5 + static_cast<size_t>(i)] = static_cast<char>(static_cast<uint8_t>(v >> (8 * i)));
    return a;
  };
  struct Case {
    const char* label;
    std::string archive;
  };
  std::string flipped = good, props = good, dict = good;
  for (size_t i = 0; i < kPackArchiveHeaderSize; ++i) flipped[i] = static_cast<char>(~flipped[i]);
  props[0] = static_cast<char>(225);
  for (size_t i = 1; i < 5; ++i) dict[i] = static_cast<char>(0xFF);
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"flipped header bytes", flipped},
      {"properties byte 225", props},
      {"4 GiB dictionary", dict},
      {"negative declared length", withLength(good, static_cast<uint64_t>(-2))},
      {"short declared length", withLength(good, static_cast<uint64_t>(plainSize - 100))},
      {"long declared length", withLength(good, static_cast<uint64_t>(plainSize + 1000))},
      {"1 TiB declared length", withLength(good, uint64_t(1) << 40)},
      // Claims an unknown length; the data unpacks to 1 MiB, past the limit.
      {"unknown length past the limit", withLength(CompressLZMABytes(std::string(1 << 20, 'a')), UINT64_MAX)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    logs_.clear();
    fs::remove_all(dir_ / "persistent");
    fs::create_directories(dir_ / "persistent");
    // The installation lacks sound_hit; the server offers the damaged archive with its checksum.
    const fs::path pk = dir_ / "packaged" / "version.xml";
    WriteAll(pk, DropEntry(ReadAll(fs::path(LANTHORN_EXAMPLE_PACKAGED) / "version.xml"), "sound_hit"));
    remote_ = SetAttr(remote_, "sound_hit", "md5zip", Md5(c.archive));
    Serve("sound_hit.zip", c.archive);
    const int hitsBefore = Hits("sound_hit.zip");
    Bootstrap* boot = BootWithLoadingScreen();
    ZIPWrapper::SetMaxLength(kLimit);
    ASSERT_TRUE(StepUntil([&] { return boot->UpdateSettled(); }))
        << "the gate waited for an archive nothing would finish";
    EXPECT_TRUE(boot->loadingUI->gameObject()->activeInHierarchy()) << "the loading screen showed throughout";
    EXPECT_EQ(Hits("sound_hit.zip") - hitsBefore, 1) << "fetched once over HTTP; the same bytes are not fetched again";
    const HotResManager::Item& it = HotResManager::items["sound_hit"];
    EXPECT_NE(it.zipStatus, eZipStatus_Zipping);
    EXPECT_NE(it.zipStatus, eZipStatus_Finish);
    EXPECT_EQ(it.path, ePath_Packaged) << "no old copy: the packaged location is what there is";
    EXPECT_EQ(it.downStatus, eDownStatus_Finish);
    EXPECT_TRUE(LoggedContaining("DownloadFileQueue 文件没解压完？ "));
    ASSERT_TRUE(Helper::logReporter);
    EXPECT_TRUE(std::any_of(Helper::logReporter->exception_items_.begin(), Helper::logReporter->exception_items_.end(),
                            [](const auto& e) { return e.message_ == "解压 sound_hit 失败"; }))
        << "reported as a failed download";
    EXPECT_FALSE(fs::exists(dir_ / "persistent" / "sound_hit")) << "no partial output";
    EXPECT_FALSE(fs::exists(dir_ / "persistent" / "sound_hit.part"));
    const std::string saved = ReadAll(dir_ / "persistent" / "version.xml");
    EXPECT_EQ(saved.find("name=\"sound_hit\""), std::string::npos) << "not recorded: " << saved;
    EXPECT_TRUE(LoggedContaining("运行lua：Main")) << "the scripts took over";
    EndStart();
    ZIPWrapper::SetMaxLength(kPackArchiveMaxLength);
  }
}

// An installed, unpacked res (v1) offered as v2 whose archive passes its checksum but does not
// decode: the v1 copy stays readable and recorded as it is, and a later start against the v1
// server finds it in place.
TEST_F(UpdateChainTest, AFailedReDownloadKeepsTheGoodCopy) {
  Bootstrap* first = Boot();
  ASSERT_TRUE(StepUntil([&] { return first->UpdateSettled(); }));
  const std::string v1 = ReadAll(dir_ / "persistent" / "res");
  ASSERT_FALSE(v1.empty());
  const std::string v1Remote = remote_;
  EndStart();

  std::string broken = ReadAll(fs::path(LANTHORN_EXAMPLE_SERVER) / "res.zip");
  for (size_t i = kPackArchiveHeaderSize; i < broken.size(); ++i) broken[i] = static_cast<char>(broken[i] ^ 0x5A);
  remote_ = SetAttr(SetAttr(remote_, "res", "ver", "2"), "res", "md5zip", Md5(broken));
  Serve("res.zip", broken);
  logs_.clear();
  Bootstrap* second = BootWithLoadingScreen();
  ASSERT_TRUE(StepUntil([&] { return second->UpdateSettled(); }));
  EXPECT_EQ(Hits("res.zip"), 1);
  EXPECT_EQ(ReadAll(dir_ / "persistent" / "res"), v1) << "the good copy is kept until a new one is whole";
  EXPECT_EQ(HotResManager::items["res"].path, ePath_PersistantDataPath) << "the old copy is the one read";
  EXPECT_NE(HotResManager::Resource_(), nullptr) << "and it opens";
  const std::string saved = ReadAll(dir_ / "persistent" / "version.xml");
  EXPECT_NE(saved.find("name=\"res\" ver=\"1\" md5=\"" + Md5(v1) + "\" pack=\"0\" zipDone=\"1\""), std::string::npos)
      << "the manifest records what is on disk: " << saved;
  EndStart();

  remote_ = v1Remote;
  Bootstrap* third = Boot();
  ASSERT_TRUE(StepUntil([&] { return third->UpdateSettled(); }));
  EXPECT_EQ(third->download.files_total, 0) << "nothing is missing";
  EXPECT_EQ(third->updateStats().atOnce, 0);
  EXPECT_EQ(ReadAll(dir_ / "persistent" / "res"), v1);
  EXPECT_EQ(HotResManager::items["res"].path, ePath_PersistantDataPath);
}

// Entries and bases a remote manifest may not use: an entry without a usable checksum is
// refused by name and never fetched; a base that is not http or https is refused by name, so
// a file it alone could serve falls back.
TEST_F(UpdateChainTest, EntriesWithoutAChecksumAndNonHttpBasesAreRefused) {
  const fs::path pk = dir_ / "packaged" / "version.xml";
  struct Case {
    const char* label;
    std::string remote;
    const char* logged;
  } cases[] = {
      {"empty md5", SetAttr(remote_, "pb", "md5", ""), "AddDownloadQueue refused pb: no usable md5"},
      {"short md5", SetAttr(remote_, "pb", "md5", "0123456789abcdef"), "AddDownloadQueue refused pb: no usable md5"},
      {"md5 not hexadecimal", SetAttr(remote_, "pb", "md5", std::string(32, 'z')),
       "AddDownloadQueue refused pb: no usable md5"},
      {"file:// base", Replace(remote_, Base(), "file://" + std::string(LANTHORN_EXAMPLE_SERVER) + "/"),
       "download base refused (a remote manifest may name only http and https bases): file://"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    logs_.clear();
    fs::remove_all(dir_ / "persistent");
    fs::create_directories(dir_ / "persistent");
    WriteAll(pk, DropEntry(ReadAll(fs::path(LANTHORN_EXAMPLE_PACKAGED) / "version.xml"), "pb"));
    remote_ = c.remote;
    const int hitsBefore = Hits("pb");
    Bootstrap* boot = Boot();
    ASSERT_TRUE(StepUntil([&] { return boot->UpdateSettled(); }));
    EXPECT_TRUE(LoggedContaining(c.logged));
    EXPECT_EQ(Hits("pb"), hitsBefore) << "never fetched";
    EXPECT_FALSE(fs::exists(dir_ / "persistent" / "pb")) << "nothing copied in";
    EXPECT_EQ(HotResManager::items["pb"].path, ePath_Packaged);
    EXPECT_EQ(ReadAll(dir_ / "persistent" / "version.xml").find("name=\"pb\""), std::string::npos) << "never recorded";
    EndStart();
  }
}

}  // namespace
}  // namespace lt::test
#endif
