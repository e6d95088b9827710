#include "render/sound_effect_catalogue.h"

namespace clipmora {

const std::vector<SoundEffect>& sound_effect_catalogue() {
  static const std::vector<SoundEffect> catalogue = {
      {"vut-nhe", "Vút nhẹ, êm, khoảng 1 giây. Hợp chuyển sang ý mới bình thường.", {"chuyen-y"}, 1000},
      {"vut-nhanh", "Vút nhanh, dứt khoát, 0,4 giây. Hợp sang ý mạnh, liệt kê ý tiếp theo.", {"chuyen-y"}, 400},
      {"bop", "Tiếng bóp nhỏ vui tai, 0,3 giây. Hợp sang ý nhẹ nhàng, ý phụ.", {"chuyen-y"}, 300},
      {"vut-dong-dau",
       "Vút rồi đóng dấu, 1 giây. Hợp mở phần quan trọng như giá bán, bảo hành, cam kết.",
       {"chuyen-y"},
       1000},
      {"dap-manh",
       "Vút rồi đập mạnh kèm tiếng chụp, 1,5 giây. Hợp câu mở đầu gây tò mò, câu cảm thán.",
       {"chu-to"},
       1500},
      {"vut-dap", "Vút nhanh rồi đóng dấu, 0,8 giây. Hợp ưu điểm, cam kết, thông số nổi bật.", {"chu-to"}, 800},
      {"tien-xu", "Tiền vàng rơi kèm lấp lánh, 1,4 giây. Hợp giá bán, mức giảm, con số tiền.", {"chu-to"}, 1400},
      {"gia-roi", "Tiếng huýt rơi xuống, 1,4 giây. Chỉ hợp giá cũ bị gạch ngay trước giá mới.", {"chu-to"}, 1400},
      {"qua-tang", "Giai điệu vui, 1,6 giây. Hợp quà tặng, khuyến mãi, kêu gọi mua hoặc nhắn tin.", {"chu-to"}, 1600},
      {"lap-lanh", "Lấp lánh nhẹ, 1,3 giây. Hợp điểm nhấn nhỏ, tính năng hay.", {"chuyen-y", "chu-to"}, 1300},
      {"chup-anh",
       "Tiếng chụp ảnh, 0,7 giây. Hợp lúc nói về camera, chụp ảnh, quay phim.",
       {"chuyen-y", "chu-to"},
       700},
      {"dong-dau",
       "Tiếng đóng dấu chắc nịch, 0,8 giây. Hợp cam kết, bảo hành, lời khẳng định.",
       {"chuyen-y", "chu-to"},
       800},
  };
  return catalogue;
}


const JsonRecordFormat<SoundPreview>& json_record_format(std::type_identity<SoundPreview>) {
  static const JsonRecordFormat<SoundPreview> format("SoundPreview", JsonStrictness::strict, {
      required_member("dataUrl", &SoundPreview::data_url),
      required_member("offsetMs", &SoundPreview::offset_ms),
      required_member("volume", &SoundPreview::volume),
      optional_member("maxMs", &SoundPreview::max_ms),
  });
  return format;
}

std::vector<SoundLibraryEntry> sound_library() {
  std::vector<SoundLibraryEntry> entries;
  for (const SoundEffect& effect : sound_effect_catalogue()) {
    entries.push_back({std::string(effect.id), std::string(effect.description),
                       std::vector<std::string>(effect.use_for.begin(), effect.use_for.end()), effect.duration_ms});
  }
  return entries;
}

const JsonRecordFormat<SoundLibraryEntry>& json_record_format(std::type_identity<SoundLibraryEntry>) {
  static const JsonRecordFormat<SoundLibraryEntry> format("SoundLibraryEntry", JsonStrictness::strict, {
      required_member("id", &SoundLibraryEntry::id),
      required_member("description", &SoundLibraryEntry::description),
      required_member("useFor", &SoundLibraryEntry::use_for),
      required_member("durationMs", &SoundLibraryEntry::duration_ms),
  });
  return format;
}

}  // namespace clipmora
