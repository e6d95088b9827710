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

}  // namespace clipmora
