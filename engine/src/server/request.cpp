/*
 * Defines Request's JSON record format, built once on first use: id and method must be present,
 * and params takes its default when absent. read_request reads a line through this format.
 */
#include "server/request.h"

namespace clipmora {

const JsonRecordFormat<Request>& json_record_format(std::type_identity<Request>) {
  static const JsonRecordFormat<Request> format("Request", JsonStrictness::lenient, {
      required_member("id", &Request::id),
      required_member("method", &Request::method),
      defaulted_member("params", &Request::params),
  });
  return format;
}

Result<Request> read_request(std::string_view line) { return read_json_text<Request>(line); }

}  // namespace clipmora
