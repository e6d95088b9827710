/*
 * Produces a render's ASS caption script. caption_geometry derives every size and margin from the
 * frame size, and write_header turns them into the styles. build_caption_script then appends
 * subtitle events, hook events and the end card, in that order. The end card starts where the cuts
 * end and lasts end_card_time_ms. write_caption_file stores the text under a new random name in
 * the given folder.
 */
#include "render/caption_file.h"

#include <algorithm>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "platform/files.h"
#include "platform/random_uuid.h"
#include "render/ass_text.h"
#include "render/hook_animations.h"
#include "render/output_timeline.h"
#include "render/render_numbers.h"
#include "render/subtitle_lines.h"
#include "render/word_timing.h"

namespace clipmora {
namespace {

constexpr std::uint64_t kMinEndCardMs = 1500;
constexpr std::uint64_t kMaxEndCardMs = 8000;

// max(lower, x), and `cap` above the cap, else nearest(x).
std::uint32_t capped_size(double lower, double x, std::uint32_t cap) {
  // With a height of 1920, 0.04 * h is 76.8, under the cap of 80, so it goes through nearest_size.
  // At height 2400, 96 becomes the cap of 80; at height 480, 19.2 is raised to 26.
  const double value = std::max(lower, x);
  return value > cap ? cap : nearest_size(value);
}

// Keeps outlines, boxes and margins at no less than one pixel on small frames.
std::uint32_t at_least_one(double x) { return std::max<std::uint32_t>(1, nearest_size(x)); }

// One Style row, with fields in the order of the Format line that write_header emits.
struct StyleLine {
  std::string_view name;
  std::string_view font;
  std::uint32_t size;
  std::string_view primary;
  std::string_view outline_colour;
  std::string_view back;
  std::string_view bold;
  std::uint32_t border_style;
  std::uint32_t outline;
  std::uint32_t shadow;
  std::uint32_t alignment;
  std::uint32_t margin_side;
  std::uint32_t margin_vertical;
};

void write_style(std::string& out, const StyleLine& style) {
  // One margin fills both MarginL and MarginR. SecondaryColour, italic, underline, strike-out,
  // scale, spacing, angle and encoding are fixed for every style.
  const std::string side = std::to_string(style.margin_side);
  out += "Style: ";
  out += style.name;
  out += ",";
  out += style.font;
  out += "," + std::to_string(style.size) + ",";
  out += style.primary;
  out += ",&H000000FF,";
  out += style.outline_colour;
  out += ",";
  out += style.back;
  out += ",";
  out += style.bold;
  out += ",0,0,0,100,100,0,0," + std::to_string(style.border_style) + "," + std::to_string(style.outline) + "," +
         std::to_string(style.shadow) + "," + std::to_string(style.alignment) + "," + side + "," + side + "," +
         std::to_string(style.margin_vertical) + ",1\n";
}

void write_header(std::string& out, std::uint32_t width, std::uint32_t height, const CaptionGeometry& g) {
  out += "[Script Info]\nScriptType: v4.00+\nPlayResX: " + std::to_string(width) +
         "\nPlayResY: " + std::to_string(height) + "\nWrapStyle: 0\nScaledBorderAndShadow: yes\n\n";
  out +=
      "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
      "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
      "MarginL, MarginR, MarginV, Encoding\n";
  constexpr std::string_view kUi = "Segoe UI";
  constexpr std::string_view kBlack = "Segoe UI Black";
  constexpr std::string_view kOpaqueBlack = "&H00000000";
  const std::uint32_t hm = g.hook_side_margin;
  const std::uint32_t hv = g.hook_bottom_margin;
  // "-1" is true for Bold in this format. Alignment 2 is bottom centre, and BorderStyle 1 draws an
  // outline plus shadow.
  write_style(out, {"Subtitle", kUi, g.subtitle_size, "&H00FFFFFF", kOpaqueBlack, "&H64000000", "-1", 1,
                    g.subtitle_outline, 2, 2, g.side_margin, g.bottom_margin});
  write_style(out, {"HookMain", kBlack, g.hook_size, "&H0000E1FF", kOpaqueBlack, "&H96000000", "0", 1, g.hook_outline,
                    4, 2, hm, hv});
  // BorderStyle 3 draws an opaque box in the outline colour, its size taken from g.hook_box,
  // instead of an outline.
  write_style(out, {"HookHighlight", kBlack, g.hook_size, "&H00FFFFFF", "&H002A2AE0", "&H002A2AE0", "0", 3,
                    g.hook_box, 0, 2, hm, hv});
  write_style(out, {"HookPrice", kBlack, g.hook_size, "&H00FFFFFF", "&H001A1AD8", kOpaqueBlack, "0", 1,
                    g.hook_outline, 0, 2, hm, hv});
  write_style(out, {"HookOldPrice", kBlack, g.hook_size, "&H00E6E6E6", "&H00303030", kOpaqueBlack, "0", 1,
                    g.hook_outline, 0, 2, hm, hv});
  write_style(out, {"HookCta", kBlack, g.hook_size, "&H00FFFFFF", "&H00C46A1E", "&H00C46A1E", "0", 3, g.hook_box, 0,
                    2, hm, hv});
  // Fx and CardShade use top-left alignment (7) and zero margins, so the coordinates in their
  // events are frame pixels.
  write_style(out, {"Fx", "Arial", 20, "&H00FFFFFF", kOpaqueBlack, kOpaqueBlack, "0", 1, 0, 0, 7, 0, 0});
  out += "\n";
  write_style(out, {"CardShade", kUi, 10, "&H5A000000", kOpaqueBlack, kOpaqueBlack, "0", 1, 0, 0, 7, 0, 0});
  // Alignment 5 centres card lines on their \pos point; the vertical margin is unused there.
  write_style(out, {"CardTitle", kBlack, g.title_size, "&H00FFFFFF", kOpaqueBlack, "&H64000000", "-1", 1,
                    g.card_outline, 0, 5, g.side_margin, 0});
  write_style(out, {"CardPhone", kBlack, g.phone_size, "&H0000D7FF", kOpaqueBlack, "&H64000000", "-1", 1,
                    g.card_outline, 0, 5, g.side_margin, 0});
  write_style(out, {"CardText", kUi, g.card_text_size, "&H00FFFFFF", kOpaqueBlack, "&H64000000", "-1", 1,
                    g.subtitle_outline, 0, 5, g.side_margin, 0});
  out += "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
}

void write_end_card(std::string& out, const RenderRequest& request, std::uint64_t cuts_ms) {
  const EndCard& card = *request.end_card;
  // The card begins exactly where the cut video ends, and runs for the time end_card_time_ms adds
  // after the cuts.
  const std::uint64_t start = cuts_ms;
  const std::uint64_t end = cuts_ms + end_card_time_ms(request);
  const std::string width = std::to_string(request.width);
  const std::string height = std::to_string(request.height);
  // Layer 6 is a vector rectangle that covers the whole frame in CardShade's fill and fades in
  // over 250 ms, behind the layer-7 text.
  write_dialogue_line(out, 6, start, end, "CardShade",
                      "{\\an7\\pos(0,0)\\fad(250,0)\\p1}m 0 0 l " + width + " 0 " + width + " " + height + " 0 " +
                          height + "{\\p0}");
  // Only the shop name is upper-cased. Lines sit at 38%, 48%, 57% and 64% of the height, and blank
  // lines are skipped by write_end_card_dialogue.
  write_end_card_dialogue(out, start, end, "CardTitle", 0.38, upper_case_text(card.shop_name), request.width,
                          request.height);
  write_end_card_dialogue(out, start, end, "CardPhone", 0.48, card.phone, request.width, request.height);
  write_end_card_dialogue(out, start, end, "CardText", 0.57, card.address, request.width, request.height);
  write_end_card_dialogue(out, start, end, "CardText", 0.64, card.note, request.width, request.height);
}

// The subtitle events of the request, or the reason there are none to burn.
Result<std::vector<CaptionEntry>> subtitle_events(const RenderRequest& request) {
  const auto mapped = map_segments_to_output(request);
  // The mapping has no value when there is no analysis, which is the first failure.
  if (!mapped) return fail("Bạn đã bật phụ đề nhưng dự án chưa có kết quả phân tích lời thoại.");
  std::vector<KeywordPhrase> phrases;
  for (const auto& keyword : request.plan.keywords) {
    // Keywords that caption_word_key rejects are dropped silently rather than failing the render.
    if (auto phrase = caption_word_key(keyword)) phrases.push_back(std::move(*phrase));
  }
  auto events = build_subtitle_events(*mapped, phrases, request.height);
  // Since subtitles were asked for, an empty result in either the mapping or the events fails
  // instead of producing a file without them.
  if (mapped->empty() || events.empty()) {
    return fail("Không có câu thoại nào nằm trong các đoạn được chọn để ghép phụ đề.");
  }
  return events;
}

}  // namespace

CaptionGeometry caption_geometry(std::uint32_t width, std::uint32_t height) {
  const double w = width;
  const double h = height;
  CaptionGeometry g;
  // For 1080x1920 before rounding: subtitle 76.8, side margin 75.6, bottom margin 384, hook 126.72
  // and hook bottom margin 595.2.
  g.subtitle_size = capped_size(26, 0.04 * h, 80);
  g.subtitle_outline = at_least_one(0.0028 * h);
  g.side_margin = nearest_size(0.07 * w);
  g.bottom_margin = at_least_one(0.2 * h);
  g.hook_size = at_least_one(0.066 * h);
  g.hook_outline = at_least_one(0.0047 * h);
  g.hook_box = at_least_one(0.008 * h);
  g.hook_side_margin = nearest_size(0.06 * w);
  g.hook_bottom_margin = at_least_one(0.31 * h);
  g.title_size = capped_size(30, 0.055 * h, 120);
  g.card_outline = at_least_one(0.0035 * h);
  g.phone_size = capped_size(36, 0.07 * h, 150);
  g.card_text_size = capped_size(22, 0.032 * h, 70);
  return g;
}

bool end_card_is_active(const RenderRequest& request) {
  // Both the option and the card data are required. Lines holding only white space do not count.
  if (!request.options.end_card || !request.end_card) return false;
  const EndCard& card = *request.end_card;
  for (const std::string* line : {&card.shop_name, &card.phone, &card.address, &card.note}) {
    if (!trim_white_space(*line).empty()) return true;
  }
  return false;
}

std::uint64_t end_card_time_ms(const RenderRequest& request) {
  if (!end_card_is_active(request)) return 0;
  // Example: a duration of 500 ms becomes 1500, and 12000 becomes 8000.
  return std::clamp(request.end_card->duration_ms, kMinEndCardMs, kMaxEndCardMs);
}

void write_end_card_dialogue(std::string& out, std::uint64_t start_ms, std::uint64_t end_ms, std::string_view style,
                             double vertical_factor, std::string_view text, std::uint32_t width, std::uint32_t height) {
  // escape_ass_text drops control characters and then trims, so a line of only spaces or control
  // characters yields nothing here.
  const std::string escaped = escape_ass_text(trim_white_space(text));
  if (escaped.empty()) return;
  write_dialogue_line(out, 7, start_ms, end_ms, style,
                      "{\\an5\\pos(" + std::to_string(width / 2) + "," +
                          std::to_string(nearest_size(vertical_factor * height)) + ")\\fad(300,0)}" + escaped);
}

Result<std::optional<std::string>> build_caption_script(const RenderRequest& request,
                                                              const std::vector<HookOverlay>& hooks) {
  std::vector<CaptionEntry> subtitles;
  if (request.options.burn_subtitles) {
    auto events = subtitle_events(request);
    // Subtitle failures only matter when burning was requested; otherwise no analysis is needed.
    if (!events) return events.failure();
    subtitles = std::move(*events);
  }
  const bool end_card = end_card_is_active(request);
  // With nothing to draw, no script is returned, and write_caption_file then writes no file.
  if (subtitles.empty() && hooks.empty() && !end_card) return std::optional<std::string>();

  const CaptionGeometry geometry = caption_geometry(request.width, request.height);
  std::string script;
  // An estimate of bytes per event, used only to avoid regrowing the buffer.
  script.reserve(4096 + subtitles.size() * 160 + hooks.size() * 3000);
  write_header(script, request.width, request.height, geometry);
  for (const auto& entry : subtitles) write_dialogue_line(script, 0, entry.start_ms, entry.end_ms, "Subtitle", entry.text);
  // Hooks receive the same hook margins as the Hook styles, so their placement matches those
  // styles.
  const HookFrame frame{request.width, request.height, geometry.hook_side_margin, geometry.hook_bottom_margin};
  for (const auto& hook : hooks) write_hook_events(script, hook, frame);
  // total_cut_ms places the card after every cut.
  if (end_card) write_end_card(script, request, total_cut_ms(request));
  return std::optional<std::string>(std::move(script));
}

Result<std::optional<std::filesystem::path>> write_caption_file(const RenderRequest& request,
                                                                      const std::vector<HookOverlay>& hooks,
                                                                      const std::filesystem::path& folder) {
  auto script = build_caption_script(request, hooks);
  if (!script) return script.failure();
  if (!*script) return std::optional<std::filesystem::path>();
  // Each call gets a new random name, so calls into the same folder do not share a file.
  const auto path = folder / fill_message(".subtitles-{}.ass", {random_uuid_v4()});
  if (auto written = write_file_bytes(path, **script); !written) {
    return fail(fill_message("Không tạo được phụ đề tạm: {}", {written.error()}));
  }
  return std::optional<std::filesystem::path>(path);
}

}  // namespace clipmora
