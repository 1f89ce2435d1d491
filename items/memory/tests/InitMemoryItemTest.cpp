// The pool item against a binder whose user-memory slots record what the item publishes and withdraws.
#include <gtest/gtest.h>

#include <QPushButton>
#include <algorithm>
#include <barrier>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "ItemFixture.h"
#include "port/module.h"
#include "qrv_test/bounded_child.h"

namespace {

// One call to the registry: the block and the name it was published under.
struct Publication {
  void* block;
  std::string name;
};

// A registry that keeps every call; a name answers with the block last published under it.
struct RecordingRegistry {
  // Site threads publish at the same time in the concurrency test, so every access goes through
  // this lock.
  static inline std::mutex lock;
  // Each Set call is kept in order; the tests count these entries and inspect them.
  static inline std::vector<Publication> calls;

  // Appends and never replaces, so a withdrawal under a name is its own entry.
  static void Set(void* block, const char* name) {
    std::lock_guard guard(lock);
    calls.push_back({block, name});
  }
  // Searches from newest to oldest, so the latest call under a name wins. A withdrawal recorded as
  // nullptr therefore answers null, the same as a name that was never published.
  static void* Get(const char* name) {
    std::lock_guard guard(lock);
    for (auto call = calls.rbegin(); call != calls.rend(); ++call)
      if (call->name == name) return call->block;
    return nullptr;
  }
  // Returns a copy taken under the lock, so a caller can read it while sites still publish.
  static std::vector<Publication> Calls() {
    std::lock_guard guard(lock);
    return calls;
  }
};

// The item allocates sixteen frames; the expected log line in the pool-limit test also says "16
// frames".
constexpr int kFrames = 16;

// The layout this test reads the published block through: sixteen frame pointers, then the image
// size.
struct PublishedPool {
  unsigned char* frames[kFrames];
  int imageSize;
};

class InitMemoryItem : public ::testing::Test {
 protected:
  void SetUp() override {
    // The statics outlive each test, so they are cleared here. Installing Set and Get in the
    // binder routes the item's SetUserMemory and GetUserMemory calls to this registry.
    RecordingRegistry::calls.clear();
    station.binder->SetUserMemory = RecordingRegistry::Set;
    station.binder->GetUserMemory = RecordingRegistry::Get;
  }

  // Null when nothing was published under the name, or when the last call withdrew it.
  PublishedPool* Pool() { return static_cast<PublishedPool*>(RecordingRegistry::Get("USER_MEMORY")); }

  ItemFixture station;
};

TEST_F(InitMemoryItem, FirstRunPublishesSixteenZeroedSensorFramesAndLaterRunsReuseThem) {
  FakeSensor::Set(1920, 1080, 10);
  ASSERT_EQ(station.LoadPoolItem(), kItemLoaded);
  // Item_OnCreate only stores the tables and makes the window; the pool waits for the first
  // OnTest.
  EXPECT_TRUE(RecordingRegistry::Calls().empty()) << "nothing is allocated before the first run";

  EXPECT_EQ(station.RunPoolItem(), 0);
  ASSERT_EQ(RecordingRegistry::Calls().size(), 1u);
  EXPECT_EQ(RecordingRegistry::Calls()[0].name, "USER_MEMORY");
  PublishedPool* pool = Pool();
  ASSERT_NE(pool, nullptr);
  // 4147200 is what GetImageSize is expected to return for 10 bits at 1920 x 1080. The frames are
  // sized apart from it, at 1920 * 1080 * 3 = 6220800 bytes each.
  EXPECT_EQ(pool->imageSize, 2 * 1920 * 1080);
  EXPECT_EQ(FakeSensor::lastSizeBits, 10);
  EXPECT_EQ(FakeSensor::lastSizeWidth, 1920);
  EXPECT_EQ(FakeSensor::lastSizeHeight, 1080);
  // The whole frame is compared, so a shorter block is an out-of-bounds read under the address sanitizer.
  const std::vector<unsigned char> zeros(1920u * 1080u * 3u, 0);
  for (int slot = 0; slot < kFrames; ++slot) {
    ASSERT_NE(pool->frames[slot], nullptr) << slot;
    EXPECT_EQ(std::memcmp(pool->frames[slot], zeros.data(), zeros.size()), 0) << slot;
    // Every pair of frames is compared, 120 pairs for 16 frames, so no two frames share memory.
    for (int other = 0; other < slot; ++other) EXPECT_NE(pool->frames[slot], pool->frames[other]);
  }

  EXPECT_EQ(station.RunPoolItem(3), 0);
  EXPECT_EQ(RecordingRegistry::Calls().size(), 1u) << "a later run publishes nothing new";
  EXPECT_EQ(Pool(), pool);
  // One size query in total: once the pool exists, OnTest returns 0 before reading the hardware
  // table.
  EXPECT_EQ(FakeSensor::sizeQueries, 1);
}

TEST_F(InitMemoryItem, SecondCreateKeepsTheWindowAndTakesTheNewTables) {
  ASSERT_EQ(station.LoadPoolItem(), kItemLoaded);
  ASSERT_EQ(ItemFixture::SpecWindows().size(), 1u);
  QWidget* window = ItemFixture::SpecWindows()[0];
  EXPECT_FALSE(window->isVisible()) << "created hidden";

  // The settings menu hands the item its tables again, on the same loaded instance.
  FakeSensor::Set(320, 240, 8);
  HardwareFunctionTable second = FakeSensor::Table();
  ModuleHandle module = port::LoadModule(std::string(QRV_STATION_ROOT) + "/Dll/InitMemoryItem.dll");
  ASSERT_NE(module, nullptr);
  // Item_OnCreate runs a second time: the window is made only while none exists, but all four
  // table pointers are replaced.
  port::FindFunction<Item_OnCreate_Fn>(module, "Item_OnCreate")(station.binder.get(), &second, nullptr,
                                                                  station.record.get());
  port::FreeModule(module);
  ASSERT_EQ(ItemFixture::SpecWindows().size(), 1u);
  EXPECT_EQ(ItemFixture::SpecWindows()[0], window);

  // The item keeps a pointer to second, so changes made after Item_OnCreate reach the first run:
  // the frames are 32 * 16 * 3 = 1536 bytes, and imageSize 512 is what GetImageSize is expected to
  // return for 8 bits.
  second.GetImageWidth = [] { return 32; };
  second.GetImageHeight = [] { return 16; };
  EXPECT_EQ(station.RunPoolItem(), 0);
  ASSERT_NE(Pool(), nullptr);
  EXPECT_EQ(Pool()->imageSize, 32 * 16) << "the pool is sized through the table given last";
}

TEST_F(InitMemoryItem, SettingsWindowShowsAndCloseHidesIt) {
  ASSERT_EQ(station.LoadPoolItem(), kItemLoaded);
  ASSERT_TRUE(station.items.ShowSpec("InitMemoryItem.dll", 0));
  QWidget* window = ItemFixture::SpecWindows().at(0);
  EXPECT_TRUE(window->isVisible());
  // The buttons are found by object name: 15000 is Apply and 3 is CLOSE in the item's window.
  window->findChild<QPushButton*>("15000")->click();
  EXPECT_TRUE(window->isVisible()) << "Apply changes nothing";
  window->findChild<QPushButton*>("3")->click();
  EXPECT_FALSE(window->isVisible());
}

TEST_F(InitMemoryItem, UnloadWithdrawsThePoolItPublishedAndClosesTheWindow) {
  ASSERT_EQ(station.LoadPoolItem(), kItemLoaded);
  ASSERT_EQ(station.RunPoolItem(), 0);
  void* published = Pool();
  station.items.UnloadAll();
  const auto calls = RecordingRegistry::Calls();
  // Two calls: the publication, then the withdrawal of the name with nullptr, which
  // ReleaseFramePool makes before freeing the pool.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].block, published);
  EXPECT_EQ(calls[1].block, nullptr);
  EXPECT_EQ(calls[1].name, "USER_MEMORY");
  EXPECT_EQ(Pool(), nullptr) << "no one finds the freed frames by name";
  // ReleaseFramePool also destroys the window.
  EXPECT_TRUE(ItemFixture::SpecWindows().empty());
}

TEST_F(InitMemoryItem, UnloadLeavesAlonePoolsItDidNotPublish) {
  ASSERT_EQ(station.LoadPoolItem(), kItemLoaded);
  station.items.UnloadAll();
  // Without a pool, ReleaseFramePool returns before touching the registry.
  EXPECT_TRUE(RecordingRegistry::Calls().empty()) << "never ran: nothing to withdraw";

  ASSERT_EQ(station.LoadPoolItem(), kItemLoaded);
  ASSERT_EQ(station.RunPoolItem(), 0);
  int othersBlock[kFrames] = {};
  // Another block now answers to the name. At unload GetUserMemory no longer returns the item's
  // pool, so the item withdraws nothing.
  RecordingRegistry::Set(othersBlock, "USER_MEMORY");
  station.items.UnloadAll();
  EXPECT_EQ(RecordingRegistry::Get("USER_MEMORY"), othersBlock);
  // The item's publication plus this one: no third call from the unload.
  EXPECT_EQ(RecordingRegistry::Calls().size(), 2u);
}

TEST_F(InitMemoryItem, ReloadPublishesAFreshPoolOnItsFirstRun) {
  ASSERT_EQ(station.LoadPoolItem(), kItemLoaded);
  ASSERT_EQ(station.RunPoolItem(), 0);
  station.items.UnloadAll();
  ASSERT_EQ(station.LoadPoolItem(), kItemLoaded);
  EXPECT_EQ(Pool(), nullptr);
  ASSERT_EQ(station.RunPoolItem(), 0);
  EXPECT_NE(Pool(), nullptr);
  // Publish, withdraw, publish: unloading reset the pool, so the reload's first run makes a new
  // one.
  EXPECT_EQ(RecordingRegistry::Calls().size(), 3u);
}

// what names the case; hardware and binder say whether the platform passes each table; width goes
// to the fake sensor; logged is the expected tail of the log line.
struct MissingPart {
  const char* what;
  bool hardware;
  bool binder;
  int width;
  const char* logged;
};
// Failure messages then name the case instead of dumping the struct's bytes.
void PrintTo(const MissingPart& part, std::ostream* out) { *out << part.what; }

class InitMemoryItemWithout : public InitMemoryItem, public ::testing::WithParamInterface<MissingPart> {};

// Without a sensor size or a registry there is no pool for the items after this one: the run fails and says
// why, and a later run with what was missing makes the pool.
TEST_P(InitMemoryItemWithout, FailsTheRunAndLogsIt) {
  const MissingPart& part = GetParam();
  FakeSensor::Set(part.width, 4, 8);
  ItemPlatform platform = station.Platform();
  if (!part.hardware) platform.hardware = nullptr;
  if (!part.binder) platform.binder = nullptr;
  ASSERT_EQ(station.items.Load("InitMemoryItem.dll", "DLL", QRV_STATION_ROOT, platform), kItemLoaded);
  EXPECT_NE(station.RunPoolItem(), 0);
  EXPECT_TRUE(RecordingRegistry::Calls().empty());
  const auto log = ItemFixture::LogLines();
  // Exactly one line per failed run; the leading "0 " is the level the item passes to SetLog.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], std::string("0 InitMemoryItem : ") + part.logged);

  // A failed run leaves the pool null, so a fresh load with all parts present still makes the pool
  // on its first run.
  station.items.UnloadAll();
  FakeSensor::Set(8, 4, 8);
  ASSERT_EQ(station.LoadPoolItem(), kItemLoaded);
  EXPECT_EQ(station.RunPoolItem(), 0);
  EXPECT_NE(Pool(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, InitMemoryItemWithout,
    ::testing::Values(MissingPart{"HardwareTable", false, true, 8, "no hardware table, frame pool not created"},
                      MissingPart{"Binder", true, false, 8, "no image library, frame pool not created"},
                      MissingPart{"SensorWidth", true, true, -1, "sensor size -1 x 4, frame pool not created"}),
    [](const auto& info) { return std::string(info.param.what); });

struct OversizedSensor {
  const char* what;
  int width;
  int height;
};
void PrintTo(const OversizedSensor& sensor, std::ostream* out) { *out << sensor.what; }

class InitMemoryItemPastThePoolLimit : public InitMemoryItem, public ::testing::WithParamInterface<OversizedSensor> {};

// Sixteen frames of a sensor within the picture limit can still pass the pool's limit: the run fails with the
// item's line before any frame is taken. Run in a child whose address space may grow by far less than a frame.
TEST_P(InitMemoryItemPastThePoolLimit, FailsTheRunBeforeTakingAnyFrame) {
  FakeSensor::Set(GetParam().width, GetParam().height, 8);
  ASSERT_EQ(station.LoadPoolItem(), kItemLoaded);
  // Baseline peak resident size; on Linux ru_maxrss is in KiB, the same unit as peakKiB.
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  // The smallest frame here is 8192 * 8193 * 3 = 201351168 bytes, about 192 MiB, so the child
  // cannot allocate even one frame within 128 MiB.
  constexpr long kGrowthMiB = 128;
  const qrv::test::BoundedRun run = qrv::test::RunBoundedReport(
      [this] {
        const int code = station.RunPoolItem();
        // The child reports its result as text: the return code, the number of publications, then
        // the log lines. "1 0" means kFramePoolNotCreated and no publication.
        std::string report = std::to_string(code) + " " + std::to_string(RecordingRegistry::Calls().size());
        for (const std::string& line : ItemFixture::LogLines()) report += "\n" + line;
        return report;
      },
      60, kGrowthMiB);
  ASSERT_TRUE(run.exited) << "the child died of signal " << run.status;
  const std::string expected = "1 0\n0 InitMemoryItem : sensor size " + std::to_string(GetParam().width) + " x " +
                               std::to_string(GetParam().height) + ", 16 frames of " +
                               std::to_string(std::int64_t{GetParam().width} * GetParam().height * 3) +
                               " bytes pass the pool's limit of 3221225472 bytes, frame pool not created";
  EXPECT_EQ(run.report, expected) << "code, publications, then the site log";
  // Growth of less than 64 MiB shows that no frame memory was touched before the run failed.
  EXPECT_LT(run.peakKiB - self.ru_maxrss, 64L * 1024);
}

INSTANTIATE_TEST_SUITE_P(Sizes, InitMemoryItemPastThePoolLimit,
                         ::testing::Values(OversizedSensor{"AtThePictureLimit", 16384, 8192},
                                           OversizedSensor{"OneLinePastThePoolLimit", 8192, 8193}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(InitMemoryItem, SitesRunningTheFirstTestTogetherShareOnePool) {
  ASSERT_EQ(station.LoadPoolItem(), kItemLoaded);
  constexpr int kSites = 8;
  // The barrier releases all eight sites at once, so their first runs race for the item's lock.
  std::barrier start(kSites);
  std::vector<int> results(kSites, -1);
  std::vector<std::thread> sites;
  for (int site = 0; site < kSites; ++site)
    sites.emplace_back([&, site] {
      start.arrive_and_wait();
      results[site] = station.RunPoolItem(site);
    });
  for (auto& thread : sites) thread.join();
  EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](int result) { return result == 0; }));
  // The first site through the lock makes the pool; each later one finds it and returns 0. That
  // gives one publication and one size query.
  EXPECT_EQ(RecordingRegistry::Calls().size(), 1u);
  EXPECT_EQ(FakeSensor::sizeQueries, 1);
}

}  // namespace
