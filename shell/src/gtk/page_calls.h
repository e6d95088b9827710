#pragma once

// The page's calls: every message of the page script becomes the invocation
// of a command, whose answer and whose channels' messages go back through the
// messenger to the document that made the call (its `page` token), and to no
// other. Only the document shown is heard: a message whose token names no
// document shown (the empty text, a made-up token, the token of a document
// that a reload replaced) runs nothing and is answered nowhere. Nothing of a
// call is kept once it has been answered and let go, whatever page values
// the messages carry.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"
#include "desktop/channel.h"
#include "desktop/invocation.h"
#include "gtk/page_messenger.h"

namespace clipmora {

// Channel messages of one document of the page, told apart from those of
// the documents before and after it by the document's token.
class PageChannels : public ChannelSink {
 public:
  PageChannels(std::weak_ptr<PageMessenger> messenger, std::string page)
      : messenger_(std::move(messenger)), page_(std::move(page)) {}

  Status send_to_channel(std::uint32_t id, std::string json_text) override;
  const std::string& page() const { return page_; }

 private:
  std::weak_ptr<PageMessenger> messenger_;
  std::string page_;
};

class PageCalls {
 public:
  explicit PageCalls(std::weak_ptr<PageMessenger> messenger) : messenger_(std::move(messenger)) {}

  // Reads one message of the page script: a document's start makes that
  // document the one shown; a call of the document shown has its invocation
  // handed to `run`. A message that cannot be read is answered at once with
  // "Không đọc được lệnh của trang: {}" (the JSON reader's text) when its id
  // and its document, the one shown, can still be found; otherwise nobody
  // can be told, and it fails with the reader's text. A message of any
  // other document runs nothing and fails with a text that names its token.
  Status receive(std::string_view message, const std::function<void(Invocation&)>& run);

 private:
  std::weak_ptr<PageMessenger> messenger_;
};

}  // namespace clipmora
