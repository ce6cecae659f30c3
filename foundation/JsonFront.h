// The first JSON object or array at the front of a text, found without
// parsing: brackets are counted outside strings (escapes honoured; in double
// or single quotes, as the framework's parser reads both) after any leading
// white space. It never recurses, so a text nested however deep is
// safe to look at; the parser is not.
#pragma once

#include <cstddef>
#include <string_view>

struct JsonFront
{
    size_t end = 0; ///< just past the bracket that closes the value; 0 while it is not complete
    int depth = 0;  ///< the deepest nesting seen, up to the value's end or up to depthLimit + 1
    /// A '-' outside strings without a digit right after it: the framework's
    /// parser takes the next character, a bracket too, as the number's first
    /// digit, and so nests where this count does not. No JSON has one.
    bool strayMinus = false;
};

/// Scans until the front value is closed, until a stray minus or, when
/// depthLimit > 0, until the nesting passes depthLimit.
inline JsonFront scanJsonFront (std::string_view text, int depthLimit = 0)
{
    JsonFront front;
    size_t i = 0;

    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;

    int depth = 0;
    char quote = 0; // the one that opened the string we are in, else 0
    bool escaped = false;

    for (; i < text.size(); ++i)
    {
        const auto c = text[i];

        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '-' && (i + 1 == text.size() || text[i + 1] < '0' || text[i + 1] > '9'))
        {
            front.strayMinus = true;
            return front;
        }
        else if (c == '{' || c == '[')
        {
            if (++depth > front.depth)
                front.depth = depth;

            if (depthLimit > 0 && depth > depthLimit)
                return front;
        }
        else if ((c == '}' || c == ']') && --depth == 0)
        {
            front.end = i + 1;
            return front;
        }
    }

    return front;
}
