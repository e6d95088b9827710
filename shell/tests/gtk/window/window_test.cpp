// The shell's window as a person sees it, under a real X server: each test
// starts the window test application (app/window_test_app.cpp) as a child
// process with its own pages, and watches its output lines and its windows.
// Skipped without $DISPLAY (tools/dev.sh test starts an Xvfb server). On a
// failure the window's screenshot is kept under CLIPMORA_WINDOW_SCREENSHOTS.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/json_value.h"
#include "platform/files.h"
#include "support/window/program_run.h"
#include "support/window/x_windows.h"
#include "testing/process_state.h"
#include "testing/temp_folder.h"
#include "testing/test_paths.h"
#include "testing/waiting.h"

namespace clipmora {
namespace {

using namespace std::chrono_literals;
using testing::ProgramRun;
using testing::XConnection;
using testing::XWindowFacts;

// A 2x2 PNG of red pixels.
constexpr std::string_view kRedPixelsPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==";

// A page of the runtime origin whose script runs `body` with `report(value)`
// (the test command "report") at hand.
std::string runtime_page(const std::string& body) {
  // The body runs inside an async function so it can use await. A throw or rejected promise in it
  // becomes a report with an "uncaught" member, so a waiting test sees the error text in its
  // failure message instead of only a timeout.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body><p>Giao diện thử</p>"
         "<script>\nconst report = (value) => window.clipmora.invoke('report', value);\n(async () => {\n" +
         body + "\n})().catch((e) => report({uncaught: String(e)}));\n</script></body></html>";
}

// Each test gets one X connection and a fresh temporary folder whose pages and assets subfolders
// are handed to the application. It also holds at most one running application, which start
// replaces and some tests reset between rounds.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body, so the display and folder steps after it only run
    // when DISPLAY is set.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "DISPLAY is not set: window tests need an X server";
    ASSERT_TRUE(x_.connected()) << "cannot open the X display " << std::getenv("DISPLAY");
    // Both subfolders exist before any test writes into them, so write_page and write_asset never
    // need to create them.
    std::filesystem::create_directories(folder_ / "pages");
    std::filesystem::create_directories(folder_ / "assets");
  }

  void TearDown() override {
    // Diagnostics are gathered only when a test has failed and an application was started:
    // screenshots of its windows, every output line, then its standard error.
    if (run_ && HasFailure()) {
      keep_screenshot();
      std::cerr << "application output:\n";
      for (const auto& line : run_->lines()) std::cerr << "  " << line << "\n";
      std::cerr << "application errors:\n" << run_->error_text() << "\n";
    }
  }

  // An ASSERT inside a void helper returns only from the helper, so a failed write is recorded but
  // the test goes on.
  void write_page(const std::string& name, const std::string& text) {
    ASSERT_TRUE(write_file_bytes(folder_ / "pages" / name, text).ok());
  }
  void write_asset(const std::string& name, const std::string& text) {
    ASSERT_TRUE(write_file_bytes(folder_ / "assets" / name, text).ok());
  }

  // The scenario name and the folder path are the application's two arguments. Assigning run_
  // destroys any earlier ProgramRun, and the returned reference stays valid only until the next
  // start or reset. EXPECT rather than ASSERT lets the function still return that reference.
  ProgramRun& start(const std::string& scenario = "default") {
    ProcessCommand command;
    command.program = CLIPMORA_WINDOW_TEST_APP;
    command.arguments = {scenario, folder_.path().string()};
    run_ = std::make_unique<ProgramRun>(command);
    EXPECT_TRUE(run_->started()) << run_->start_error();
    return *run_;
  }

  // The application's main window once it is mapped.
  std::optional<XWindowFacts> main_window() {
    // Polls the process's windows until one is titled "Clipmora". If several match, the last one
    // listed wins. If the wait gives up, found stays empty and the caller gets no value, because
    // the result of eventually is not checked here.
    std::optional<XWindowFacts> found;
    testing::eventually(
        [&] {
          for (const auto& window : x_.windows_of_process(run_->pid())) {
            if (window.title == "Clipmora") found = window;
          }
          return found.has_value();
        });
    return found;
  }

  // The JSON value of the next "report" line at or after `from`.
  JsonValue next_report(std::size_t from = 0, std::size_t* index = nullptr,
                        std::chrono::milliseconds deadline = testing::kPatience) {
    // The search starts at line index `from`, and `index` receives the matching line's index, so a
    // caller can look for the next report after it. substr(7) drops the seven characters of
    // "report ". On a timeout a failure is recorded and a default JsonValue is returned, which
    // callers test with is_object, contains or is_null.
    auto line = run_->wait_for_line("report ", deadline, from, index);
    if (!line) {
      ADD_FAILURE() << "no report from the page";
      return JsonValue();
    }
    return JsonValue::parse(line->substr(7));
  }

  // Writes one PNG per window of the running process, named after the current test plus a counter,
  // e.g. "Foo-0.png" and "Foo-1.png". A rerun of the same test overwrites them.
  void keep_screenshot() {
    const std::filesystem::path folder = CLIPMORA_WINDOW_SCREENSHOTS;
    std::filesystem::create_directories(folder);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    int n = 0;
    for (const auto& window : x_.windows_of_process(run_->pid())) {
      const auto file = folder / (std::string(test->name()) + "-" + std::to_string(n++) + ".png");
      if (x_.save_screenshot(window.id, file)) std::cerr << "screenshot kept: " << file.string() << "\n";
    }
  }

  // Used both to find the application's windows by process id and to take their screenshots.
  XConnection x_;
  // Fresh for each test; its path is passed to the application, which reads pages and assets from
  // it.
  testing::TempFolder folder_;
  // Null until start is called. Most tests read lines, errors and the process id through it.
  std::unique_ptr<ProgramRun> run_;
};

// The window must be 1440x900 with a 1080x700 minimum, centred with integer division. On a
// 1920x1080 screen that gives x = (1920 - 1440) / 2 = 240 and y = (1080 - 900) / 2 = 90.
TEST_F(WindowTest, TheWindowOpensCentredAtItsSizeAndClosingItEndsTheApplicationWithTheExitEvent) {
  write_page("index.html", runtime_page("await report({loaded: location.href});"));
  auto& run = start();
  auto window = main_window();
  ASSERT_TRUE(window.has_value()) << "no window titled Clipmora";
  EXPECT_EQ(window->width, 1440);
  EXPECT_EQ(window->height, 900);
  EXPECT_EQ(window->min_width, 1080);
  EXPECT_EQ(window->min_height, 700);
  EXPECT_EQ(window->x, (x_.screen_width() - 1440) / 2);
  EXPECT_EQ(window->y, (x_.screen_height() - 900) / 2);
  EXPECT_TRUE(window->has_icon);
  // The interface address carries the start count as a query: the first start is ?start=1, and the
  // restart test below relies on the second start's query differing.
  EXPECT_EQ(next_report()["loaded"], "runtime://localhost/index.html?start=1");
  // Setting CLIPMORA_KEEP_SCREENSHOTS keeps screenshots of a passing run too, not only of a
  // failing one.
  if (std::getenv("CLIPMORA_KEEP_SCREENSHOTS") != nullptr) keep_screenshot();

  // Closing the window must end the process with success and leave a "run-event exit" line in its
  // output.
  x_.ask_to_close(window->id);
  auto exit = run.wait_for_exit();
  ASSERT_TRUE(exit.has_value()) << "the application did not end after its window closed";
  EXPECT_TRUE(exit->succeeded()) << "exit code " << exit->exit_code << ", signal " << exit->signal;
  EXPECT_TRUE(run.wait_for_line("run-event exit").has_value());
}

// In the loading-probe scenario the loading page itself reports its text. The test compares line
// indices: the loading report must come before the "setup" line, and the interface's report is
// searched only from the setup line on.
TEST_F(WindowTest, TheLoadingPageShowsItsTextBeforeTheSetupHookNavigatesToTheInterface) {
  write_page("index.html", runtime_page("await report({interface: location.href});"));
  auto& run = start("loading-probe");
  std::size_t loading_at = 0;
  EXPECT_EQ(next_report(0, &loading_at)["loadingText"], "Đang nạp giao diện ứng dụng…");
  std::size_t setup_at = 0;
  ASSERT_TRUE(run.wait_for_line("setup", testing::kPatience, 0, &setup_at).has_value());
  EXPECT_LT(loading_at, setup_at);
  EXPECT_EQ(next_report(setup_at)["interface"], "runtime://localhost/index.html?start=1");
}

// allowed.png lies in the assets folder (asset origin) and blocked.png in the pages folder
// (runtime origin). The "scheme ..." output lines record which requests reached a scheme handler,
// so only the lines written before setup show what the loading page fetched.
TEST_F(WindowTest, TheLoadingPageIsSentWithItsContentSecurityPolicy) {
  write_asset("allowed.png", decode_base64(kRedPixelsPng).value());
  write_page("blocked.png", decode_base64(kRedPixelsPng).value());
  write_page("index.html", runtime_page("await report({interface: true});"));
  auto& run = start("loading-policy");
  // The setup hook runs once the loading page has loaded, images included.
  std::size_t setup_at = 0;
  ASSERT_TRUE(run.wait_for_line("setup", testing::kPatience, 0, &setup_at).has_value());
  const auto lines = run.lines();
  // The cast turns the unsigned index into the iterator's signed offset. Only lines printed before
  // "setup" are kept.
  const std::vector<std::string> before_setup(lines.begin(), lines.begin() + static_cast<long>(setup_at));
  auto seen = [&](const std::string& line) {
    return std::find(before_setup.begin(), before_setup.end(), line) != before_setup.end();
  };
  EXPECT_TRUE(seen("scheme asset://localhost/allowed.png")) << "an image of the asset protocol is admitted";
  EXPECT_FALSE(seen("scheme runtime://localhost/blocked.png")) << "an image of another origin is refused";
  // Any "report " line before setup would mean a script ran on the loading page before the setup
  // hook, which its policy must prevent.
  for (const auto& line : before_setup) EXPECT_FALSE(line.starts_with("report ")) << "inline script ran: " << line;
}

// Command results resolve the page's promise, and command errors reject it with a plain string.
// The loop catches each rejection and stores that string, so the expected texts below are the
// shell's error sentences word for word.
TEST_F(WindowTest, ThePageInvokesCommandsAndGetsTheirResultsOrTheirErrorTexts) {
  write_page("index.html", runtime_page(R"JS(
const invoke = window.clipmora.invoke;
const answers = {};
answers.echo = await invoke("echo", {text: "xin chào", list: [1, 2]});
answers.noArgs = await invoke("echo");
answers.name = await invoke("app_name");
answers.version = await invoke("app_version");
for (const command of ["fail", "khong_co_lenh", "dialog_message", "dialog_ask", "dialog_confirm"]) {
  try {
    await invoke(command, {});
    answers[command] = "resolved";
  } catch (error) {
    answers[command] = error;
  }
}
await report(answers);)JS"));
  start();
  // echo returns its arguments as sent, and a call without arguments echoes null. The three dialog
  // commands are refused when the page asks for them.
  const JsonValue answers = next_report();
  EXPECT_EQ(answers["echo"], JsonValue({{"text", "xin chào"}, {"list", {1, 2}}}));
  EXPECT_EQ(answers["noArgs"], JsonValue(nullptr));
  EXPECT_EQ(answers["name"], "Clipmora");
  EXPECT_EQ(answers["version"], "0.2.0");
  EXPECT_EQ(answers["fail"], "Lỗi thử nghiệm.");
  EXPECT_EQ(answers["khong_co_lenh"], "Không có lệnh khong_co_lenh.");
  EXPECT_EQ(answers["dialog_message"], "Giao diện không được phép mở hộp thoại thông báo.");
  EXPECT_EQ(answers["dialog_ask"], "Giao diện không được phép mở hộp thoại hỏi.");
  EXPECT_EQ(answers["dialog_confirm"], "Giao diện không được phép mở hộp thoại xác nhận.");
}

// Nine argument shapes are sent to echo at once. The test checks that each call settles, either
// resolved with the shell's reading of the text or rejected with a message.
TEST_F(WindowTest, EveryCallSettlesWhateverItsArgumentsHold) {
  write_page("index.html", runtime_page(R"JS(
const nested = (depth) => {
  let value = null;
  for (let i = 0; i < depth; i++) value = [value];
  return value;
};
const cyclic = {};
cyclic.self = cyclic;
const cases = {
  cutEmoji: {title: "Áo thun 😀".slice(0, -1)},
  secondHalf: {title: "\ude00 đẹp"},
  twoFirstHalves: {title: "\ud83d\ud83d\ude00"},
  halfInName: {["k\ud83d"]: 1},
  backslashText: {title: "\\ud83d"},
  wholeEmoji: {title: "😀"},
  params126Deep: {method: "get_app_info", params: nested(126)},
  cyclic,
  bigInt: {n: 10n},
};
// Each case reports its outcome once its call has settled.
await Promise.all(Object.entries(cases).map(async ([name, args]) => {
  const outcome = await window.clipmora.invoke("echo", args).then((value) => ({value}), (error) => ({error}));
  await report({name, outcome});
}));)JS"));
  start();
  // A call that never settles leaves its case out (null below).
  constexpr std::size_t kCases = 9;
  JsonValue outcomes = JsonValue::object();
  // Reports arrive in the order their calls settle, so each one is searched from just after the
  // previous one and stored by name. A report without "name" (an uncaught error, or a timeout's
  // empty value) ends the loop with a failure. A repeated name would not grow the object, so the
  // loop would wait until a timeout.
  for (std::size_t from = 0, at = 0; outcomes.size() < kCases; from = at + 1) {
    const JsonValue seen = next_report(from, &at);
    if (!seen.contains("name")) {
      ADD_FAILURE() << "cases settled: " << outcomes << "; then " << seen;
      break;
    }
    outcomes[seen["name"].get<std::string>()] = seen["outcome"];
  }
  // Half of a character reads as U+FFFD, in a text and in a member name.
  EXPECT_EQ(outcomes["cutEmoji"], JsonValue({{"value", {{"title", "Áo thun \uFFFD"}}}}));
  EXPECT_EQ(outcomes["secondHalf"], JsonValue({{"value", {{"title", "\uFFFD đẹp"}}}}));
  EXPECT_EQ(outcomes["twoFirstHalves"], JsonValue({{"value", {{"title", "\uFFFD😀"}}}}));
  // A lone surrogate in a member name is replaced the same way as one in a text.
  EXPECT_EQ(outcomes["halfInName"], JsonValue({{"value", {{"k\uFFFD", 1}}}}));
  // This is a backslash followed by letters, not a surrogate, so it must pass through unchanged.
  EXPECT_EQ(outcomes["backslashText"], JsonValue({{"value", {{"title", "\\ud83d"}}}}));
  EXPECT_EQ(outcomes["wholeEmoji"], JsonValue({{"value", {{"title", "😀"}}}}));
  // What the shell cannot read is answered with the reader's text; what the
  // page cannot write is rejected at once.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"params126Deep", "Không đọc được lệnh của trang: recursion limit exceeded at line 1 column "},
      {"cyclic", "Không gửi được lệnh: "},
      {"bigInt", "Không gửi được lệnh: "},
  };
  for (const auto& [name, sentence] : refused) {
    const JsonValue& outcome = outcomes[name];
    EXPECT_TRUE(outcome.contains("error") && outcome["error"].is_string() &&
                outcome["error"].get<std::string>().starts_with(sentence))
        << name << ": " << outcome;
  }
}

// count sends the numbers 0 to 499 on the channel. All 500 must reach the callback, in order,
// before the reply resolves. The second Channel made on the page serialises as "__CHANNEL__:2",
// the first having taken 1.
TEST_F(WindowTest, ChannelMessagesFromAnotherThreadArriveInOrderBeforeTheReply) {
  write_page("index.html", runtime_page(R"JS(
const received = [];
const channel = new window.clipmora.Channel((message) => received.push(message));
const other = new window.clipmora.Channel(() => received.push("wrong channel"));
const answer = await window.clipmora.invoke("count", {events: channel, n: 500});
await report({answer, atReply: received.length, inOrder: received.every((m, i) => m === i),
              channelText: JSON.stringify(other)});)JS"));
  start();
  const JsonValue result = next_report();
  EXPECT_EQ(result["answer"], JsonValue({{"sent", 500}}));
  EXPECT_EQ(result["atReply"], 500);
  EXPECT_EQ(result["inOrder"], true);
  EXPECT_EQ(result["channelText"], "\"__CHANNEL__:2\"");
}

// Checks that a channel named only in a running call's arguments survives collection, while
// channels of no call and channels of finished calls are collected. kPatience.count() is in
// milliseconds, the unit the page's performance.now() loop compares against.
TEST_F(WindowTest, ChannelsThePageLetGoAreCollectedOnceNoRunningCallHoldsThem) {
  // The page is given the tests' patience, in milliseconds.
  write_page("index.html", runtime_page("const patience = " + std::to_string(testing::kPatience.count()) + ";" + R"JS(
const { invoke, Channel } = window.clipmora;
// Makes garbage until done() holds (the patience at most): memory kept for a
// while and then let go leads to full collections, not only young ones.
const collectUntil = async (done) => {
  const start = performance.now();
  let kept = [];
  while (!done() && performance.now() - start < patience) {
    for (let i = 0; i < 8; i++) kept.push(new Array(100000).fill(i));
    if (kept.length >= 64) kept = [];
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
};
const alive = (refs) => refs.filter((ref) => ref.deref() !== undefined).length;

// A running call keeps the channel of its arguments, though the page keeps
// none; channels of no call are collected meanwhile.
const received = [];
const held = invoke("hold", {events: new Channel((message) => received.push(message)), n: 200});
const loose = [];
for (let i = 0; i < 100; i++) loose.push(new WeakRef(new Channel(() => {})));
await collectUntil(() => alive(loose) < 50);
const looseAlive = alive(loose);
await invoke("release");
const heldAnswer = await held;
const atAnswer = received.length;
const inOrder = received.every((message, i) => message === i);

// Channels of calls that have finished are collected.
const finished = [];
for (let i = 0; i < 200; i++) {
  const events = new Channel(() => {});
  finished.push(new WeakRef(events));
  await invoke("engine_call", {method: "get_app_info", params: null, events});
}
await collectUntil(() => alive(finished) <= 10);
await report({looseAlive, heldAnswer, atAnswer, inOrder, finishedAlive: alive(finished)});)JS"));
  start();
  // The page's two collections may each take its patience before it reports.
  JsonValue result = next_report(0, nullptr, 3 * testing::kPatience);
  ASSERT_TRUE(result.is_object()) << result;
  // Fewer than 50 of the 100 loose channels alive means at least half were collected while "hold"
  // still kept its own channel.
  EXPECT_LT(result["looseAlive"].get<int>(), 50) << "no collection while the call was held";
  EXPECT_EQ(result["heldAnswer"], JsonValue({{"sent", 200}}));
  EXPECT_EQ(result["atAnswer"], 200);
  EXPECT_EQ(result["inOrder"], true);
  // At most 10 of the 200 channels of finished engine calls may still be alive.
  EXPECT_LE(result["finishedAlive"].get<int>(), 10) << "of 200 channels of finished calls";
}

// What a document does before it is replaced: it leaves calls that are
// held until a later document releases them, one of its own and raw ones
// that name no document or another one, numbered as the calls of the
// document after it will be.
constexpr std::string_view kHoldCallsThenLeave = R"JS(
const { invoke, Channel } = window.clipmora;
const holdCallsThenLeave = async (leave) => {
  const raw = (message) => window.webkit.messageHandlers.clipmora.postMessage(JSON.stringify(message));
  for (const id of [1, 2, 3, 4]) raw({id, page: "", cmd: "hold", args: {events: "__CHANNEL__:1", n: 3}});
  raw({id: 1, page: "khong-phai-trang-nay", cmd: "hold", args: {events: "__CHANNEL__:1", n: 3}});
  invoke("hold", {events: new Channel(() => {}), n: 3});
  await invoke("echo", {});
  leave();
};)JS";

// Each document that is replaced leaves calls held, plus raw messages that reuse the next
// document's call ids 1 to 4 and channel 1. If the shell matched answers or channel messages by
// number alone, the new document's release would be answered by an old call, or its channel would
// receive old messages.
TEST_F(WindowTest, MessagesOfAReplacedDocumentNeitherSettleCallsNorFeedChannelsOfTheDocumentAfterIt) {
  // The interface is loaded, reloaded, left for another page and brought
  // back from the page cache; each document it replaces leaves held calls.
  write_page("index.html", runtime_page(std::string(kHoldCallsThenLeave) + R"JS(
const received = [];
const events = new Channel((message) => received.push(message));
const released = async () => ({released: await invoke("release", {events}),
                               echoed: await invoke("echo", {text: "trang mới"}), received: [...received]});
const step = sessionStorage.getItem("step");
if (step === null) {
  sessionStorage.setItem("step", "reloaded");
  await holdCallsThenLeave(() => location.reload());
} else if (step === "reloaded") {
  const afterReload = await released();
  window.addEventListener("pageshow", async (event) => {
    if (!event.persisted) return;
    const afterBack = await released();
    document.querySelector("p").textContent = "Sau khi quay lại: " + JSON.stringify(afterBack);
    await report({afterReload, afterBack, restored: true, eventsText: JSON.stringify(events)});
  });
  sessionStorage.setItem("step", "left");
  location.href = "other.html";
} else {
  await report({restored: false});
})JS"));
  write_page("other.html", runtime_page(std::string(kHoldCallsThenLeave) + R"JS(
await holdCallsThenLeave(() => history.back());)JS"));
  auto& run = start();
  const JsonValue result = next_report();
  if (std::getenv("CLIPMORA_KEEP_SCREENSHOTS") != nullptr) keep_screenshot();
  // A default JsonValue here means no report arrived within the patience.
  ASSERT_TRUE(result.is_object()) << result;
  // restored is false only when the page ran its first branch a third time, that is, going back
  // loaded the interface again.
  ASSERT_EQ(result["restored"], true) << "going back loaded the interface again instead of restoring it";
  // In the document that runs after the reload, `events` is its first Channel, so it carries id 1,
  // the same id the earlier documents' raw messages and channels used.
  EXPECT_EQ(result["eventsText"], "\"__CHANNEL__:1\"");
  // Both the reloaded document and the one restored from the page cache must see release answered
  // with null, echo answered normally and no messages on their channel.
  for (const char* step : {"afterReload", "afterBack"}) {
    const JsonValue& seen = result[step];
    EXPECT_EQ(seen["released"], JsonValue(nullptr)) << step << ": a call was settled by another document's answer";
    EXPECT_EQ(seen["echoed"], JsonValue({{"text", "trang mới"}})) << step;
    EXPECT_EQ(seen["received"], JsonValue::array()) << step << ": the channel got another document's messages";
  }
  // The raw messages ran nothing: only the documents' own calls were held.
  std::vector<std::string> holds;
  // Only two "command hold" lines may appear: the documents' own invoke calls, one from the first
  // load of index.html and one from other.html.
  for (const auto& line : run.lines()) {
    if (line.starts_with("command hold ")) holds.push_back(line);
  }
  EXPECT_EQ(holds.size(), 2u) << ::testing::PrintToString(holds);
  // Each of them left its line on standard error.
  auto refusals = [&] {
    std::istringstream errors(run.error_text());
    int count = 0;
    for (std::string line; std::getline(errors, line);) count += line.find("hold") != std::string::npos ? 1 : 0;
    return count;
  };
  // Waits for at least 10 lines, then requires exactly 10, so extra refusal lines also fail the
  // test.
  testing::eventually([&] { return refusals() >= 10; });
  EXPECT_EQ(refusals(), 10) << run.error_text();
}

// The page tries four ways out of its own origin: the navigate command, an asset iframe,
// window.open and an address change. All must fail, and the page still reports from its original
// address after waiting a second.
TEST_F(WindowTest, ThePageCannotLeaveTheShellPagesNorEmbedAnotherOrigin) {
  write_asset("frame.html",
              "<script>window.webkit.messageHandlers.clipmora.postMessage(JSON.stringify("
              "{id: 1, page: '', cmd: 'report', args: {fromOtherOrigin: true}}));</script>");
  write_asset("page.html", "<p>trang khác</p>");
  write_page("index.html", runtime_page(R"JS(
let refused = "";
try {
  await window.clipmora.invoke("navigate", {url: "asset://localhost/page.html"});
} catch (error) {
  refused = error;
}
const frame = document.createElement("iframe");
frame.src = "asset://localhost/frame.html";
document.body.append(frame);
const opened = window.open("asset://localhost/page.html");
location.href = "asset://localhost/page.html";
// A navigation that were allowed would replace this page before this report.
setTimeout(() => report({refused, opened: opened === null, stayed: location.href}), 1000);)JS"));
  auto& run = start();
  const JsonValue result = next_report();
  EXPECT_EQ(result["refused"], "Cửa sổ không được mở địa chỉ asset://localhost/page.html.");
  EXPECT_EQ(result["opened"], true);
  EXPECT_EQ(result["stayed"], "runtime://localhost/index.html?start=1");
  // No asset request may reach the scheme handler at all: not the frame, not the opened page, not
  // the navigation. The frame's raw message must never be run as a report.
  for (const auto& line : run.lines()) {
    EXPECT_FALSE(line.starts_with("scheme asset://")) << line;
    EXPECT_EQ(line.find("fromOtherOrigin"), std::string::npos) << line;
  }
}

// The setup-fails scenario must exit with code 1 without reaching ready. Prefixing a newline lets
// the find match the error sentence as a whole line even when it is the first line of standard
// error.
TEST_F(WindowTest, ASetupErrorIsPrintedOnOneLineAndEndsTheStartWithAFailureStatus) {
  auto& run = start("setup-fails");
  auto exit = run.wait_for_exit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->exit_code, 1);
  const std::string errors = "\n" + run.error_text();
  EXPECT_NE(errors.find("\nThiết lập thử nghiệm thất bại.\n"), std::string::npos) << errors;
  // A zero deadline checks only the lines already gathered, which after the exit are all of them.
  EXPECT_FALSE(run.wait_for_line("run-event ready", 0ms).has_value());
}

// The first start (?start=1) asks to restart, and the second start quits with code 3. The output
// of both starts appears in this run's lines, each start followed by ready and exit.
TEST_F(WindowTest, ExitEndsWithItsCodeAndRestartStartsTheProgramAgain) {
  write_page("index.html", runtime_page(R"JS(
if (location.search === "?start=1") await window.clipmora.invoke("restart");
else await window.clipmora.invoke("quit", {code: 3});)JS"));
  auto& run = start();
  // The exit code observed is the one given to quit, so the run's exit reflects the second start.
  auto exit = run.wait_for_exit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->exit_code, 3);
  std::vector<std::string> events;
  for (const auto& line : run.lines()) {
    if (line.starts_with("start") || line.starts_with("run-event")) events.push_back(line);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"start 1", "run-event ready", "run-event exit", "start 2",
                                              "run-event ready", "run-event exit"}));
}

TEST_F(WindowTest, RuntimePagesAreSecureAndUseModulesFetchAndAssetImages) {
  write_asset("pixels.png", decode_base64(kRedPixelsPng).value());
  write_page("data.json", R"({"answer": 42})");
  write_page("module.js", R"JS(
const data = await (await fetch("/data.json")).json();
const image = new Image();
image.src = "asset://localhost/pixels.png";
await image.decode().catch(() => {});
await window.clipmora.invoke("report", {data, secure: window.isSecureContext, origin: location.origin,
                                        imageWidth: image.naturalWidth});)JS");
  write_page("index.html", "<!DOCTYPE html><script type=\"module\" src=\"/module.js\"></script>");
  start();
  const JsonValue result = next_report();
  EXPECT_EQ(result["data"], JsonValue({{"answer", 42}}));
  EXPECT_EQ(result["secure"], true);
  EXPECT_EQ(result["origin"], "runtime://localhost");
  // naturalWidth is 2 only when the 2x2 image decoded. decode's rejection is caught, so a failed
  // load reports 0 instead of an uncaught error.
  EXPECT_EQ(result["imageWidth"], 2);
}

// The dialog is found among the process's windows by the title the page gave it. Closing it
// without a choice must resolve the call with null.
TEST_F(WindowTest, AnOpenDialogClosedWithoutAChoiceAnswersNull) {
  write_page("index.html", runtime_page(R"JS(
const chosen = await window.clipmora.invoke("dialog_open", {title: "Chọn video thử", multiple: true,
  filters: [{name: "Video", extensions: ["mp4", "mov"]}]});
await report({chosen});)JS"));
  auto& run = start();
  std::optional<XWindowFacts> dialog;
  ASSERT_TRUE(testing::eventually([&] {
    for (const auto& window : x_.windows_of_process(run.pid())) {
      if (window.title == "Chọn video thử") dialog = window;
    }
    return dialog.has_value();
  })) << "no dialog titled Chọn video thử";
  if (std::getenv("CLIPMORA_KEEP_SCREENSHOTS") != nullptr) keep_screenshot();
  x_.ask_to_close(dialog->id);
  EXPECT_EQ(next_report()["chosen"], JsonValue(nullptr));
}

// Uses the real bootstrap page as the interface. The expected lines are the commands it sends on
// its own.
TEST_F(WindowTest, TheBootstrapPageShowsTheStatusConfirmsANewBundleAndAsksTheEngineForItsInformation) {
  auto page = read_file_bytes(CLIPMORA_BOOTSTRAP_PAGE);
  ASSERT_TRUE(page.ok()) << page.error();
  write_page("index.html", *page);
  auto& run = start();
  EXPECT_TRUE(run.wait_for_line("command get_runtime_status null").has_value());
  EXPECT_TRUE(run.wait_for_line("command mark_runtime_healthy null").has_value())
      << "a bundle awaiting its confirmation is confirmed";
  auto call = run.wait_for_line("command engine_call ");
  ASSERT_TRUE(call.has_value());
  // substr(20) drops "command engine_call " (8 plus 12 characters), leaving the call's arguments
  // as JSON.
  EXPECT_EQ(JsonValue::parse(call->substr(20)),
            JsonValue({{"method", "get_app_info"}, {"params", nullptr}, {"events", "__CHANNEL__:1"}}));
}

// The bootstrap page with `script` run after its own.
std::string bootstrap_page_running(const std::string& script) {
  // Reads the bootstrap page again for each call. When the read fails, a failure is recorded and
  // an empty page is returned.
  auto page = read_file_bytes(CLIPMORA_BOOTSTRAP_PAGE);
  EXPECT_TRUE(page.ok()) << page.error();
  if (!page) return {};
  // The script is inserted before the last closing body tag, so it runs after the page's own
  // scripts.
  const auto body_end = page->rfind("</body>");
  EXPECT_NE(body_end, std::string::npos);
  return page->substr(0, body_end) + "<script>\n" + script + "\n</script>" + page->substr(body_end);
}

// A method whose parameters may all be left out still needs an object: the
// console's box starts as one, and a box emptied by the user sends one too.
TEST_F(WindowTest, TheBootstrapConsoleSendsAnEmptyObjectFromItsUntouchedOrEmptiedBox) {
  // The first click leaves the params box as the page filled it. The second first sets the box to
  // whitespace only.
  write_page("index.html", bootstrap_page_running(R"(
const method = document.getElementById("method");
const send = document.querySelector("#engine-form button[type=submit]");
method.value = "install_tools";
send.click();
document.getElementById("params").value = " \n";
method.value = "send_error_report";
send.click();)"));
  auto& run = start();
  // Three engine calls are awaited: the bootstrap's own get_app_info plus the two clicks. Keying
  // by method keeps each click's params apart.
  JsonValue params_by_method = JsonValue::object();
  std::size_t from = 0;
  // Each search starts after the previous match, so the same line is never read twice.
  while (params_by_method.size() < 3) {
    std::size_t at = 0;
    auto call = run.wait_for_line("command engine_call ", testing::kPatience, from, &at);
    ASSERT_TRUE(call.has_value()) << "engine calls so far: " << params_by_method.dump();
    const JsonValue args = JsonValue::parse(call->substr(20));
    params_by_method[args["method"].get<std::string>()] = args["params"];
    from = at + 1;
  }
  EXPECT_EQ(params_by_method["install_tools"], JsonValue::object());
  EXPECT_EQ(params_by_method["send_error_report"], JsonValue::object());
}

// Calls answered late (a long analysis, a render answered after its cancel)
// write their progress and reply under themselves, not under a call sent
// after them.
TEST_F(WindowTest, TheBootstrapConsoleShowsEachCallsProgressAndReplyUnderThatCall) {
  // analyze_project_command and render_video_command are held until release, so they are answered
  // after get_app_info and cancel_render_command have been sent. The page collects what each
  // call's box shows, with the newest call first.
  write_page("index.html", bootstrap_page_running(R"JS(
(async () => {
  const { invoke } = window.clipmora;
  const send = (method, params) => {
    document.getElementById("method").value = method;
    document.getElementById("params").value = params;
    document.querySelector("#engine-form button[type=submit]").click();
  };
  send("analyze_project_command", '{"hold": 2}');
  send("get_app_info", "{}");
  send("render_video_command", '{"hold": 1, "failure": "Đã hủy xuất video theo yêu cầu của bạn."}');
  send("cancel_render_command", '{"answer": null}');
  // The four calls have reached the shell when this one is answered.
  await invoke("echo");
  await invoke("release");
  await new Promise((resolve) => setTimeout(resolve, 0));
  const calls = [...document.querySelectorAll("#calls .call")].map((call) => ({
    method: call.querySelector("h3").textContent,
    events: call.querySelector(".events").textContent,
    reply: call.querySelector(".reply").textContent,
    failed: call.querySelector(".reply").classList.contains("error"),
  }));
  const shown = document.getElementById("engine-form").parentElement.innerText;
  await invoke("report", {calls, shown});
})().catch((e) => window.clipmora.invoke("report", {uncaught: String(e)}));)JS"));
  start();
  const JsonValue seen = next_report();
  ASSERT_TRUE(seen.contains("calls")) << seen;
  const JsonValue& calls = seen["calls"];
  // Expected view of one call in the console.
  struct Shown {
    std::string method;
    JsonValue events;   // each progress event, in order
    JsonValue reply;    // when it succeeded
    std::string error;  // the error text when it failed
  };
  // The progress event that the test shell sends to calls that are not held, as the expected lists
  // below show.
  const JsonValue probing = {{"stage", "probing"}, {"percent", 50}};
  // The newest call on top.
  const std::vector<Shown> expected = {
      {"cancel_render_command", JsonValue::array({probing}), nullptr, ""},
      {"render_video_command", JsonValue::array({0}), nullptr, "Đã hủy xuất video theo yêu cầu của bạn."},
      {"get_app_info", JsonValue::array({probing}), {{"method", "get_app_info"}, {"version", "0.2.21"}}, ""},
      {"analyze_project_command", JsonValue::array({0, 1}), {{"sent", 2}}, ""},
  };
  // On a count mismatch the console's visible text is printed to help find where the replies went.
  ASSERT_EQ(calls.size(), expected.size()) << calls << "\nthe console shows:\n" << seen["shown"].get<std::string>();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const JsonValue& call = calls[i];
    const Shown& want = expected[i];
    EXPECT_EQ(call["method"], want.method) << i;
    JsonValue events = JsonValue::array();
    std::istringstream lines(call["events"].get<std::string>());
    // Each line of a call's events box holds one JSON value.
    for (std::string line; std::getline(lines, line);) events.push_back(JsonValue::parse(line, nullptr, false));
    EXPECT_EQ(events, want.events) << want.method;
    const std::string reply = call["reply"].get<std::string>();
    // A call with no expected error must show its reply as JSON without the error class. A failed
    // call shows "Lỗi: " followed by its error text and carries the error class.
    if (want.error.empty()) {
      EXPECT_EQ(JsonValue::parse(reply, nullptr, false), want.reply) << want.method << ": " << reply;
      EXPECT_EQ(call["failed"], false) << want.method;
    } else {
      EXPECT_EQ(reply, "Lỗi: " + want.error) << want.method;
      EXPECT_EQ(call["failed"], true) << want.method;
    }
  }
}

// A page gives up the large files it asked for (40 names of a 256 MB file,
// of which the shell answers 16 at a time) once 16 have their turn, in one
// of the ways a page does, and shows 50 thumbnails next. The requests that
// still waited for their turn are never handed to the scheme: no file is
// opened after the page gave them up, and every thumbnail loads.
constexpr std::string_view kGiveUpHelpers = R"JS(
const bigFiles = 40;
const askForBigFiles = (into) => {
  for (let i = 0; i < bigFiles; i++) {
    const image = into.createElement("img");
    image.src = `asset://localhost/big-${i}.png`;
    into.body.append(image);
  }
};
// Until the test says that the big files have had their turns.
const toldToGiveUp = async () => {
  for (;;) {
    const told = await fetch("give-up.json", {cache: "no-store"}).then((answer) => answer.ok, () => false);
    if (told) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
};
const showThumbnails = () => new Promise((resolve) => {
  const ended = {loaded: 0, failed: 0};
  for (let i = 0; i < 50; i++) {
    const image = new Image();
    image.width = 16;
    for (const [event, outcome] of [["load", "loaded"], ["error", "failed"]]) {
      image.addEventListener(event, () => {
        ended[outcome] += 1;
        if (ended.loaded + ended.failed === 50) resolve(ended);
      });
    }
    image.src = `asset://localhost/thumb-${i}.png`;
    document.body.append(image);
  }
});
const reportThumbnails = async () => report({thumbnails: await showThumbnails()});
// Runs `shown` once the page is shown, also when brought back from the page
// cache; after its load, so that a navigation it starts adds to the history
// instead of replacing this page in it.
const onShow = (shown) => {
  window.addEventListener("load", () => setTimeout(shown, 0), {once: true});
  window.addEventListener("pageshow", (event) => { if (event.persisted) setTimeout(shown, 0); });
};
const inFrame = async () => {
  const frame = document.createElement("iframe");
  frame.src = "empty.html";
  const loaded = new Promise((resolve) => frame.addEventListener("load", resolve, {once: true}));
  document.body.append(frame);
  await loaded;
  askForBigFiles(frame.contentDocument);
  await toldToGiveUp();
  return frame;
};
)JS";

// For each way of giving up, a new application run asks for 40 large files. Once at least 16 have
// been opened, give-up.json is written so the page stops waiting and gives them up. The test then
// checks that no big file is opened afterwards, that all 50 thumbnails load and that nothing stays
// open under assets.
TEST_F(WindowTest, AssetRequestsAPageGaveUpWhileTheyWaitedForTheirTurnOpenNoFile) {
  struct Way {
    std::string name;
    std::map<std::string, std::string> pages;  // index.html and what else it goes to
  };
  const std::vector<Way> ways = {
      {"history.back()",
       {{"index.html", R"JS(onShow(() => {
  if (sessionStorage.getItem("step") === null) {
    sessionStorage.setItem("step", "left");
    location.href = "big.html";
  } else {
    reportThumbnails();
  }
});)JS"},
        {"big.html", "askForBigFiles(document); await toldToGiveUp(); history.back();"}}},
      {"history.forward()",
       {{"index.html", R"JS(onShow(async () => {
  const step = sessionStorage.getItem("step");
  if (step === null) {
    sessionStorage.setItem("step", "there");
    location.href = "thumbnails.html";
  } else if (step === "back") {
    askForBigFiles(document);
    await toldToGiveUp();
    sessionStorage.setItem("step", "forward");
    history.forward();
  }
});)JS"},
        {"thumbnails.html", R"JS(onShow(() => {
  const step = sessionStorage.getItem("step");
  if (step === "there") {
    sessionStorage.setItem("step", "back");
    history.back();
  } else if (step === "forward") {
    reportThumbnails();
  }
});)JS"}}},
      {"a frame navigated", {{"index.html", "(await inFrame()).src = 'empty.html?2'; await reportThumbnails();"}}},
      {"a frame removed", {{"index.html", "(await inFrame()).remove(); await reportThumbnails();"}}},
      {"window.stop()",
       {{"index.html", "askForBigFiles(document); await toldToGiveUp(); window.stop(); await reportThumbnails();"}}},
      {"an aborted fetch", {{"index.html", R"JS(const aborted = new AbortController();
for (let i = 0; i < bigFiles; i++) {
  fetch(`asset://localhost/big-${i}.png`, {mode: "no-cors", signal: aborted.signal}).catch(() => {});
}
await toldToGiveUp();
aborted.abort();
await reportThumbnails();)JS"}}},
  };
  constexpr int kBigFiles = 40;
  constexpr std::size_t kAnswersAtOnce = 16;
  constexpr int kThumbnails = 50;
  const auto assets = folder_ / "assets";
  // One empty file is resized to 256 << 20 = 268,435,456 bytes without writing data. The 40 hard
  // links give 40 distinct addresses for it without extra disk space.
  std::ofstream(assets / "big.png").close();
  std::filesystem::resize_file(assets / "big.png", std::uintmax_t{256} << 20);  // sparse
  for (int i = 0; i < kBigFiles; ++i) {
    std::filesystem::create_hard_link(assets / "big.png", assets / ("big-" + std::to_string(i) + ".png"));
  }
  for (int i = 0; i < kThumbnails; ++i) write_asset("thumb-" + std::to_string(i) + ".png", decode_base64(kRedPixelsPng).value());
  write_page("empty.html", "<!DOCTYPE html><p>khung</p>");

  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    // give-up.json is removed so the page's poll waits again, and the folder's starts entry is
    // removed as in the next test. Pages are rewritten for each way, while files left by earlier
    // ways stay but are not visited.
    std::filesystem::remove(folder_ / "pages" / "give-up.json");
    std::filesystem::remove(folder_ / "starts");
    for (const auto& [name, script] : way.pages) write_page(name, runtime_page(std::string(kGiveUpHelpers) + script));
    auto& run = start();
    auto big_files_opened = [&] {
      return std::ranges::count_if(run.lines(), [](const std::string& line) {
        return line.starts_with("scheme asset://localhost/big-");
      });
    };
    // The cast matches count_if's signed result. 16 is the number the shell answers at once, so
    // reaching it means the rest of the 40 are waiting for their turn.
    ASSERT_TRUE(testing::eventually([&] { return big_files_opened() >= static_cast<long>(kAnswersAtOnce); }))
        << big_files_opened() << " big files opened";
    const auto opened_before = big_files_opened();
    // The page's toldToGiveUp polls this file every 50 ms with caching off, so writing it is the
    // signal to give the big files up.
    write_page("give-up.json", "{}");
    const JsonValue thumbnails = next_report()["thumbnails"];
    const auto opened_after = big_files_opened() - opened_before;
    // The counts are printed for every way, also when it passes.
    std::cout << way.name << ": " << opened_before << " big files opened before the page gave them up, "
              << opened_after << " after; thumbnails " << thumbnails << "\n";
    EXPECT_EQ(opened_after, 0) << "big files opened after the page gave them up";
    EXPECT_EQ(thumbnails, JsonValue({{"loaded", kThumbnails}, {"failed", 0}}));
    // Polls until the process holds no open file below the assets folder.
    EXPECT_TRUE(testing::eventually([&] { return testing::files_open_below(run.pid(), assets) == 0; }))
        << testing::files_open_below(run.pid(), assets) << " files still open";
    // A passing run is ended before the next way starts. A failing one is kept so TearDown can
    // report it if it turns out to be the last.
    if (!HasFailure()) run_.reset();
  }
}

// The interface cannot go back to the loading page, which lies behind it in
// the view's history, nor be sent there: the window would show it until
// the application started again.
TEST_F(WindowTest, TheInterfaceCannotGoBackNorBeSentToTheLoadingPage) {
  // The frame gives the page a load that finishes only after the window has decided on the
  // navigation the page asked for.
  write_page("frame.html", "<p>khung</p>");
  const std::vector<std::pair<std::string, std::string>> ways = {
      {"history.back()", "history.back();"},
      {"an address", "location.href = 'loading://localhost/x';"},
  };
  // Each way runs a fresh application in the loading-probe scenario.
  for (const auto& [name, leave] : ways) {
    SCOPED_TRACE(name);
    std::filesystem::remove(folder_ / "starts");
    // The page reports either outcome: "left" when a page it went to hides
    // it, "stayed" once the window has decided and a page it let in would
    // have been shown. The page asks to leave on a task of its own; after
    // that task, a call the window answers puts this page behind the
    // window's decision, and a frame loaded next takes, one after another,
    // the steps that a page let in takes first: such a page replaces this
    // one before the frame's load.
    write_page("index.html", runtime_page("const shown = location.href;\n"
                                          "window.addEventListener('pagehide', () => report({left: shown}));\n" +
                                          leave + R"JS(
await new Promise((resolve) => setTimeout(resolve, 0));
await window.clipmora.invoke("echo");
const frame = document.createElement("iframe");
const loaded = new Promise((resolve) => frame.addEventListener("load", resolve, {once: true}));
frame.src = "frame.html";
document.body.append(frame);
await loaded;
report({stayed: shown});)JS"));
    auto& run = start("loading-probe");
    // The first report comes from the loading page. The loop below skips past it to the
    // interface's own outcome.
    EXPECT_EQ(next_report()["loadingText"], "Đang nạp giao diện ứng dụng…");
    JsonValue outcome;
    // next_report writes the found line's index into `at`, and ++at moves past it. An empty value
    // (a timeout) ends the loop, leaving a result the comparison below rejects.
    for (std::size_t at = 0; !outcome.contains("stayed") && !outcome.contains("left"); ++at) {
      outcome = next_report(at, &at);
      if (outcome.is_null()) break;
    }
    EXPECT_EQ(outcome, JsonValue({{"stayed", "runtime://localhost/index.html?start=1"}})) << "the interface went away";
    const auto lines = run.lines();
    // Exactly one loadingText report means the loading page ran only once.
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& line) { return line.starts_with("report {\"loadingText\""); }), 1)
        << "the loading page was shown again";
    // Each way ends its run before the next one starts.
    run_.reset();
  }
}

}  // namespace
}  // namespace clipmora
