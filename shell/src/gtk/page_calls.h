#pragma once

// The page's calls: every message of the page script becomes the invocation
// of a command, whose answer and whose channels' messages go back through the
// messenger to the document that made the call (its `page` token).

#include <cstdint>
#include <functional>
#include <map>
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

 private:
  std::weak_ptr<PageMessenger> messenger_;
  std::string page_;
};

class PageCalls {
 public:
  explicit PageCalls(std::weak_ptr<PageMessenger> messenger) : messenger_(std::move(messenger)) {}

  // Reads one message of the page script and hands its invocation to `run`;
  // a message that cannot be read fails with the JSON reader's text.
  Status receive(std::string_view message, const std::function<void(Invocation&)>& run);

 private:
  std::shared_ptr<PageChannels> channels_of(const std::string& page);

  std::weak_ptr<PageMessenger> messenger_;
  std::map<std::string, std::shared_ptr<PageChannels>> page_channels_;
};

}  // namespace clipmora
