// Text helpers of the interpreter: case, blanks, words and quotes.
#include "tools/cmd/script_parts.h"

#include <cctype>
#include <string>
#include <vector>

namespace cmdlang {

// Each char is cast to unsigned char first, since std::tolower on a negative char value is
// undefined.
std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Only space and tab count as blanks; newlines and other whitespace stay part of words.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string TrimLeft(const std::string& text) {
    size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) {
        ++start;
    }
    return text.substr(start);
}

std::string Trim(const std::string& text) {
    std::string result = TrimLeft(text);
    while (!result.empty() && IsBlank(result.back())) {
        result.pop_back();
    }
    return result;
}

// Splits at blanks; double quotes group and are removed.
std::vector<std::string> SplitArguments(const std::string& text) {
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false;
    bool any = false;
    for (char c : text) {
        if (c == '"') {
            inQuotes = !inQuotes;
            any = true;
        } else if (IsBlank(c) && !inQuotes) {
            if (any) {
                arguments.push_back(current);
                current.clear();
                any = false;
            }
        } else {
            current += c;
            any = true;
        }
    }
    if (inQuotes) {
        throw ParseError{"unbalanced quotes"};
    }
    if (any) {
        arguments.push_back(current);
    }
    return arguments;
}

// Takes the first word (up to a blank, outside quotes) off `text`.
std::string TakeWord(std::string& text) {
    // The word keeps its quotes and `text` keeps the blanks after it: `"a b" c` gives the word `"a
    // b"` and leaves ` c`.
    text = TrimLeft(text);
    size_t end = 0;
    bool inQuotes = false;
    while (end < text.size() && (inQuotes || !IsBlank(text[end]))) {
        if (text[end] == '"') {
            inQuotes = !inQuotes;
        }
        ++end;
    }
    if (inQuotes) {
        throw ParseError{"unbalanced quotes"};
    }
    std::string word = text.substr(0, end);
    text = text.substr(end);
    return word;
}

// Drops every double quote, not only those at the ends: `a"b"c` becomes `abc`.
std::string Unquote(const std::string& word) {
    std::string result;
    for (char c : word) {
        if (c != '"') {
            result += c;
        }
    }
    return result;
}

} // namespace cmdlang
