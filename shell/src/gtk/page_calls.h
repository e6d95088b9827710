#pragma once

// The page's calls: every message of the page script becomes the invocation
// of a command, whose answer and whose channels' messages go back through the
// messenger to the document that made the call (its `page` token). Nothing
// of a call is kept once it has been answered and let go, whatever page
// values the messages carry.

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
// the documents before and after it by the document's token. An empty token
// reaches whichever document is shown.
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

  // Reads one message of the page script and hands its invocation to `run`.
  // A message that cannot be read is answered at once with "Không đọc được
  // lệnh của trang: {}" (the JSON reader's text) when its id and document
  // can still be found; otherwise nobody can be told, and it fails with the
  // reader's text.
  Status receive(std::string_view message, const std::function<void(Invocation&)>& run);

 private:
  std::weak_ptr<PageMessenger> messenger_;
};

}  // namespace clipmora
