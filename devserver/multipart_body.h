#pragma once

#include <httplib.h>

#include <cstddef>
#include <string>
#include <string_view>

// The parts of a multipart/form-data body. The server reads such a body whole and as it came,
// counting every byte of it against its limit, and splits it here: httplib's own parser would
// show it only the parts' contents, never the boundaries and part headers around them, so a body
// of countless empty parts would grow without ever reaching the limit.
struct MultipartBody {
    enum class Outcome { Parts, Malformed, TooManyParts };
    Outcome outcome = Outcome::Malformed;
    httplib::MultipartFormDataMap parts;
};

// The boundary a multipart/form-data content type names (quotes taken off); empty without one.
std::string multipartBoundary(const std::string &contentType);

// Splits `body` at `boundary`: each part's name, file name, content type and content. More than
// `maxParts` parts give TooManyParts; a body that does not hold the parts in the shape of RFC 7578
// (a delimiter line, header lines, an empty line, the content, the next delimiter; the last one
// closed with "--") gives Malformed. A preamble before the first delimiter and an epilogue after
// the last are left out, as the RFC says.
MultipartBody splitMultipart(std::string_view body, std::string_view boundary, size_t maxParts);
