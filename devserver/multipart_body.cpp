/*
 * Splits a multipart/form-data body that is already in memory into named parts. multipartBoundary
 * takes the boundary out of the content type, and splitMultipart then moves one position through
 * the body: delimiter, header lines, content, next delimiter. The helpers above them compare, trim
 * and parse header text as views and copy only what ends up in a part. The result starts out as
 * Malformed, so an early return needs no further marking; Parts is set only when the closing
 * delimiter is reached.
 */
#include "multipart_body.h"

#include <algorithm>
#include <cctype>

namespace {

// The sizes are compared first because std::equal would otherwise read past the end of a shorter
// b. The casts matter too: std::tolower is undefined for negative char values, which bytes above
// 0x7F can be.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips spaces and tabs only. The result is a view into the caller's text and lives no longer
// than that text.
std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The parameters after "form-data" in a Content-Disposition value: name="photo"; filename="a.jpg".
// A quoted value may hold ';' and backslash escapes. False when a value is not closed.
bool dispositionParameters(std::string_view value, std::string &name, std::string &fileName, bool &hasName)
{
    // Without a ';' the position is npos, substr takes the whole value and the loop is skipped. A
    // bare "form-data" therefore returns true with hasName still false, and splitMultipart turns
    // the part down for that.
    size_t at = value.find(';');
    if (!equalsIgnoringCase(trimmed(value.substr(0, at)), "form-data"))
        return false;
    while (at != std::string_view::npos && at < value.size()) {
        ++at; // past ';'
        // Whichever of '=' and ';' comes first decides. In "; x; name=a" the ';' after x is met
        // before any '=', so x is skipped and the loop goes on from that ';'.
        const size_t equals = value.find_first_of("=;", at);
        if (equals == std::string_view::npos || value[equals] == ';') {
            at = equals;
            continue; // a parameter without a value says nothing here
        }
        const std::string_view key = trimmed(value.substr(at, equals - at));
        size_t next = equals + 1;
        while (next < value.size() && (value[next] == ' ' || value[next] == '\t'))
            ++next;
        std::string text;
        if (next < value.size() && value[next] == '"') {
            ++next;
            for (;; ++next) {
                if (next >= value.size())
                    return false;
                // A backslash takes the next character as it is, so "a\"b" in quotes yields a"b. A
                // backslash that ends the value has nothing to escape; it is added as text and the
                // next round reports the open quote.
                if (value[next] == '\\' && next + 1 < value.size()) {
                    text += value[++next];
                    continue;
                }
                if (value[next] == '"')
                    break;
                text += value[next];
            }
            // The search starts behind the closing quote, so a ';' inside the quotes does not end
            // the parameter.
            at = value.find(';', next + 1);
        } else {
            at = value.find(';', next);
            text = std::string(trimmed(value.substr(next, at == std::string_view::npos ? std::string_view::npos : at - next)));
        }
        // hasName is kept apart from the text because name="" is a present but empty name. When a
        // parameter is repeated, the last value stays.
        if (equalsIgnoringCase(key, "name")) {
            name = std::move(text);
            hasName = true;
        } else if (equalsIgnoringCase(key, "filename")) {
            fileName = std::move(text);
        }
    }
    return true;
}

} // namespace

std::string multipartBoundary(const std::string &contentType)
{
    const std::string_view type(contentType);
    const size_t semicolon = type.find(';');
    if (!equalsIgnoringCase(trimmed(type.substr(0, semicolon)), "multipart/form-data"))
        return {};
    // The position moves on to the next ';' before either exit from the body, so continue always
    // makes progress. With no ';' at all the loop does not run and the result is empty.
    for (size_t at = semicolon; at != std::string_view::npos;) {
        const size_t start = at + 1;
        at = type.find(';', start);
        const std::string_view parameter = trimmed(type.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        const size_t equals = parameter.find('=');
        if (equals == std::string_view::npos || !equalsIgnoringCase(trimmed(parameter.substr(0, equals)), "boundary"))
            continue;
        std::string_view boundary = trimmed(parameter.substr(equals + 1));
        if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
            boundary = boundary.substr(1, boundary.size() - 2);
        return std::string(boundary);
    }
    return {};
}

MultipartBody splitMultipart(std::string_view body, std::string_view boundary, size_t maxParts)
{
    MultipartBody result;
    // An empty boundary would make a plain "--" the delimiter.
    if (boundary.empty())
        return result;
    const std::string delimiter = "--" + std::string(boundary);
    // The line break before a delimiter belongs to the delimiter, not to the content, so it is not
    // copied into the part.
    const std::string nextDelimiter = "\r\n" + delimiter;

    size_t at = 0;
    // Only a delimiter at the very start of the body may lack the preceding line break.
    if (body.substr(0, delimiter.size()) == delimiter) {
        at = delimiter.size();
    } else {
        const size_t first = body.find(nextDelimiter);
        if (first == std::string_view::npos)
            return result;
        at = first + nextDelimiter.size();
    }

    for (;;) {
        // After a delimiter: "--" closes the body; else, past any padding, the line ends.
        if (body.substr(at, 2) == "--") {
            result.outcome = MultipartBody::Outcome::Parts;
            return result;
        }
        while (at < body.size() && (body[at] == ' ' || body[at] == '\t'))
            ++at;
        if (body.substr(at, 2) != "\r\n")
            return result;
        at += 2;
        // This comes after the test for the closing "--", so exactly maxParts parts are accepted.
        // With a limit of 2, the third opening delimiter gives TooManyParts and the two parts
        // already read are dropped.
        if (result.parts.size() >= maxParts) {
            result.outcome = MultipartBody::Outcome::TooManyParts;
            result.parts.clear();
            return result;
        }

        httplib::MultipartFormData part;
        bool hasName = false;
        for (;;) {
            const size_t end = body.find("\r\n", at);
            if (end == std::string_view::npos)
                return result;
            const std::string_view line = body.substr(at, end - at);
            at = end + 2;
            if (line.empty())
                break;
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos)
                return result;
            const std::string_view field = trimmed(line.substr(0, colon));
            const std::string_view value = trimmed(line.substr(colon + 1));
            if (equalsIgnoringCase(field, "Content-Disposition")) {
                if (!dispositionParameters(value, part.name, part.filename, hasName))
                    return result;
            } else if (equalsIgnoringCase(field, "Content-Type")) {
                part.content_type = std::string(value);
            }
        }
        if (!hasName)
            return result;

        // For an empty part the delimiter's line break follows the blank line directly: end equals
        // at and the content has length 0.
        const size_t end = body.find(nextDelimiter, at);
        if (end == std::string_view::npos)
            return result;
        part.content = std::string(body.substr(at, end - at));
        at = end + nextDelimiter.size();
        // The key is a copy, so the part moved into the map keeps its own name as well.
        std::string name = part.name;
        result.parts.emplace(std::move(name), std::move(part));
    }
}
