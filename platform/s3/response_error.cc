/*
 * Turns a failed request into one line of text plus an error code. The body is parsed first; its
 * code and message, with fallbacks for what is absent, form an inner error, which is then wrapped
 * in the layer that carries status and ids. A transport failure takes the same wrapper with status
 * 0 and empty ids.
 */
#include "platform/s3/response_error.h"

#include <pugixml.hpp>

#include "platform/http/status_text.h"

namespace s3 {
namespace {

Error httpsLayer(int status, std::string_view requestId, std::string_view hostId, Error cause) {
  std::string message = "https response error StatusCode: " + std::to_string(status);
  message.append(", RequestID: ").append(requestId);
  message.append(", HostID: ").append(hostId);
  message.append(", ").append(cause.message());
  return Error::withCause(std::move(message), std::move(cause));
}

// Codes whose errors read "CODE: MESSAGE" without the "api error" lead.
bool isModeledCode(std::string_view code) {
  return code == "EncryptionTypeMismatch" || code == "InvalidRequest" ||
         code == "InvalidWriteOffset" || code == "TooManyParts";
}

}  // namespace

Result<ErrorBody> parseErrorBody(std::string_view body) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(body.data(), body.size());
  ErrorBody out;
  // This status also counts as a failure in pugixml, so it has to be tested before the general
  // check, or a blank body would be reported as malformed.
  if (parsed.status == pugi::status_no_document_element) return out;
  if (!parsed) {
    return Error(std::string("error while deserializing xml error response : ") +
                 parsed.description());
  }
  pugi::xml_node root = doc.document_element();
  // A missing child is a null node in pugixml and its text reads as "", so absent elements need no
  // check.
  out.code = root.child("Code").text().as_string();
  out.message = root.child("Message").text().as_string();
  out.requestId = root.child("RequestId").text().as_string();
  out.hostId = root.child("HostId").text().as_string();
  return out;
}

ResponseFailure responseError(int status, std::string_view requestIdHeader,
                              std::string_view hostIdHeader, std::string_view body) {
  auto parsed = parseErrorBody(body);
  if (!parsed) {
    return {httpsLayer(status, requestIdHeader, hostIdHeader, parsed.error()), ""};
  }
  ErrorBody& b = *parsed;
  if (b.code.empty() && b.message.empty()) {
    // For 503 the message becomes "Service Unavailable" and the code "ServiceUnavailable". A
    // status without a text leaves both empty for the two fallbacks below.
    b.message = http::statusText(status);
    for (char c : b.message) {
      if (c != ' ') b.code += c;
    }
  }
  if (b.code.empty()) b.code = "UnknownError";
  if (b.message.empty()) b.message = "UnknownError";
  std::string api = isModeledCode(b.code) ? "" : "api error ";
  api.append(b.code).append(": ").append(b.message);
  // The views may point into the parsed body, which outlives the call that copies them into the
  // message.
  std::string_view requestId =
      requestIdHeader.empty() ? std::string_view(b.requestId) : requestIdHeader;
  std::string_view hostId = hostIdHeader.empty() ? std::string_view(b.hostId) : hostIdHeader;
  return {httpsLayer(status, requestId, hostId, Error(std::move(api))), b.code};
}

Error sendError(std::string transportMessage) {
  return httpsLayer(0, "", "", Error("request send failed, " + transportMessage));
}

}  // namespace s3
