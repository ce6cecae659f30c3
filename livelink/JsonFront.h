// The first JSON object or array at the front of a text, found without
// parsing: brackets are counted outside strings (escapes honoured) after any
// leading white space. It never recurses, so a text nested however deep is
// safe to look at; the parser is not.
#pragma once

#include <cstddef>
#include <string_view>

struct JsonFront
{
    size_t end = 0; ///< just past the bracket that closes the value; 0 while it is not complete
    int depth = 0;  ///< the deepest nesting seen, up to the value's end or up to depthLimit + 1
};

/// Scans until the front value is closed or, when depthLimit > 0, until the
/// nesting passes depthLimit.
inline JsonFront scanJsonFront (std::string_view text, int depthLimit = 0)
{
    JsonFront front;
    size_t i = 0;

    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;

    int depth = 0;
    bool inString = false;
    bool escaped = false;

    for (; i < text.size(); ++i)
    {
        const auto c = text[i];

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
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
