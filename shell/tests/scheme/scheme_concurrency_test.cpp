// The schemes read their shared state while the setup hook stores the ui
// folder and commands open more cache folders: a request sees the state
// before or after a change, never in between. The files they read may change
// under them too: a request never follows a change out of the scope.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <latch>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "scheme/asset_scheme.h"
#include "scheme/asset_scope.h"
#include "scheme/runtime_scheme.h"
#include "support/scheme_fixtures.h"
#include "testing/temp_folder.h"
#include "testing/waiting.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

TEST(SchemeConcurrency, ARuntimeRequestSeesNoFolderOrTheStoredOne) {
  testing::TempFolder folder;
  testing::write_text(folder / "ui/index.html", "<p>trang</p>");
  UiDirCell cell;
  std::latch start(3);
  {
    std::vector<std::jthread> threads;
    threads.emplace_back([&] {
      start.arrive_and_wait();
      cell.store(folder / "ui");
    });
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        bool served = false;
        for (int i = 0; i < 200; ++i) {
          const SchemeResponse answer = serve_runtime_request(cell, "runtime://localhost/");
          if (served) EXPECT_EQ(answer.status, 200);
          EXPECT_TRUE(answer.status == 400 || answer.status == 200) << answer.status;
          served = answer.status == 200;
        }
      });
    }
  }
  EXPECT_EQ(testing::body_bytes(serve_runtime_request(cell, "runtime://localhost/")), "<p>trang</p>");
}

TEST(SchemeConcurrency, AnAssetRequestSeesACacheFolderClosedOrOpened) {
  testing::TempFolder folder;
  const fs::path root = fs::canonical(folder.path());
  constexpr int kFolders = 6;
  std::vector<std::string> uris;
  for (int i = 0; i < kFolders; ++i) {
    const fs::path file = root / std::to_string(i) / "analysis-cache/f.png";
    testing::write_text(file, "png");
    uris.push_back("asset://localhost/" + testing::percent_encoded(file.string()));
  }
  AssetScope scope;
  std::latch start(3);
  {
    std::vector<std::jthread> threads;
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kFolders; ++i) {
        EXPECT_TRUE(allow_cache_directory(scope, (root / std::to_string(i) / "analysis-cache").string()).ok());
      }
    });
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        std::vector<bool> opened(kFolders, false);
        for (int round = 0; round < 50; ++round) {
          for (int i = 0; i < kFolders; ++i) {
            const int status = serve_asset_request(scope, uris[i]).status;
            if (opened[i]) EXPECT_EQ(status, 200);
            EXPECT_TRUE(status == 403 || status == 200) << status;
            opened[i] = status == 200;
          }
        }
      });
    }
  }
  for (const auto& uri : uris) EXPECT_EQ(serve_asset_request(scope, uri).status, 200);
}

// One folder of an open cache alternates between a folder and a link to a
// folder outside every scope that holds a file of the same name, while the
// page loads that file again and again: no load answers the file outside.
TEST(SchemeConcurrency, AFolderSwappedForALinkNeverLeadsARequestOutOfTheScope) {
  testing::TempFolder folder;
  const fs::path root = fs::canonical(folder.path());
  const fs::path cache = root / "data/analysis-cache";
  testing::write_text(cache / "sub/f.png", "trong");
  testing::write_text(root / "outside/f.png", "ngoài");
  AssetScope scope;
  ASSERT_TRUE(allow_cache_directory(scope, cache.string()).ok());
  const std::string uri = "asset://localhost/" + testing::percent_encoded((cache / "sub/f.png").string());

  constexpr int kLoads = 4000;
  int inside = 0;
  int outside = 0;
  int refused = 0;
  {
    std::jthread swapper([&](std::stop_token stop) {
      const fs::path sub = cache / "sub";
      const fs::path parked = root / "parked";
      std::error_code error;
      while (!stop.stop_requested() && !error) {
        fs::rename(sub, parked, error);
        if (!error) fs::create_directory_symlink(root / "outside", sub, error);
        if (!error) fs::remove(sub, error);
        if (!error) fs::rename(parked, sub, error);
      }
      EXPECT_FALSE(error) << error.message();
    });
    const auto until = std::chrono::steady_clock::now() + testing::kPatience;
    // At least kLoads, and on until both sides of the swap were seen (a
    // loaded machine may run the swapper late), within the deadline.
    for (int load = 0; (load < kLoads || inside == 0 || refused == 0) && std::chrono::steady_clock::now() < until;
         ++load) {
      const SchemeResponse answer = serve_asset_request(scope, uri);
      if (testing::body_bytes(answer) == "ngoài") {
        ++outside;
      } else if (answer.status == 200) {
        ++inside;
      } else {
        ++refused;
      }
    }
  }
  EXPECT_EQ(outside, 0) << "of " << inside + outside + refused << " loads";
  // Both sides of the swap were seen, so the loads did race with it.
  EXPECT_GT(inside, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace clipmora
