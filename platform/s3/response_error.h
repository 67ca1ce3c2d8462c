// The error texts of a failed S3 request: the store's refusal decoded from
// its XML error body, or the transport's failure, each under the
// "https response error" layer.
#pragma once

#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace s3 {

// The members of an S3 XML error body.
struct ErrorBody {
  std::string code;
  std::string message;
  std::string requestId;
  std::string hostId;
};

// Decodes an error body. An empty body (or one with no element) yields
// empty members; a malformed one fails with "error while deserializing xml
// error response : <reason>".
Result<ErrorBody> parseErrorBody(std::string_view body);

// A refusal by the store and its error code ("" when the body is malformed).
struct ResponseFailure {
  Error error;
  std::string code;
};

// "https response error StatusCode: %d, RequestID: %s, HostID: %s, api
// error CODE: MESSAGE" for a non-2xx answer. The ids come from the
// X-Amz-Request-Id and X-Amz-Id-2 headers when given, else from the body.
// Without code and message the status text stands for both (the code with
// its spaces removed); a single missing one reads "UnknownError".
ResponseFailure responseError(int status, std::string_view requestIdHeader,
                              std::string_view hostIdHeader, std::string_view body);

// "https response error StatusCode: 0, RequestID: , HostID: , request send
// failed, <transportMessage>" for a request that got no answer.
Error sendError(std::string transportMessage);

}  // namespace s3
