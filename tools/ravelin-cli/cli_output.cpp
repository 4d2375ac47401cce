/*
 * Builds the device list's text. ListHeaders and ListCells give the main columns through
 * kDeviceListColumnTable and CellText, and PrintDeviceList appends the run's extra columns to each
 * row. The rows are then written as CSV, as JSON objects keyed by header, or as a table padded to
 * each column's widest cell. Only the table path replaces control characters, and JSON escapes
 * them.
 */
#include "tools/ravelin-cli/cli_output.h"

#include "fleet/device_list.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cstdio>

namespace cli {
namespace {

// Display width in characters (UTF-8 continuation bytes do not count).
size_t Width(const std::string& text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", which is two
    // bytes, counts as one.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Texts from units may hold control characters; none reaches the terminal as such.
std::string Printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    }
    return out;
}

} // namespace

std::vector<std::string> ListHeaders(const std::vector<ExtraColumn>& extras) {
    std::vector<std::string> headers;
    for (const DeviceListColumn& column : kDeviceListColumnTable) {
        headers.push_back(platform::Utf16ToUtf8Lossy(column.header));
    }
    for (const ExtraColumn& extra : extras) {
        headers.push_back(extra.header);
    }
    return headers;
}

std::vector<std::string> ListCells(const DeviceEntry& entry) {
    std::vector<std::string> cells;
    for (const DeviceListColumn& column : kDeviceListColumnTable) {
        cells.push_back(platform::Utf16ToUtf8Lossy(CellText(entry, column.header)));
    }
    return cells;
}

std::string CsvField(const std::string& text) {
    // For example, the text a,"b" becomes "a,""b"""; text with none of these characters and no
    // blank at either end is written unchanged.
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        out += c == '"' ? "\"\"" : std::string(1, c);
    }
    return out + "\"";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void PrintDeviceList(std::ostream& out, OutputFormat format,
                     const std::vector<DeviceEntry>& entries,
                     const std::vector<ExtraColumn>& extras) {
    const std::vector<std::string> headers = ListHeaders(extras);
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::vector<std::string> cells = ListCells(entries[i]);
        for (const ExtraColumn& extra : extras) {
            // An extra column with fewer cells than entries leaves the remaining rows empty there,
            // so every row has as many cells as there are headers.
            cells.push_back(i < extra.cells.size() ? extra.cells[i] : std::string());
        }
        rows.push_back(std::move(cells));
    }
    switch (format) {
    case OutputFormat::Csv:
        for (size_t c = 0; c < headers.size(); ++c) {
            out << (c ? "," : "") << CsvField(headers[c]);
        }
        out << "\n";
        for (const auto& row : rows) {
            for (size_t c = 0; c < row.size(); ++c) {
                out << (c ? "," : "") << CsvField(row[c]);
            }
            out << "\n";
        }
        break;
    case OutputFormat::Json:
        out << "[";
        for (size_t r = 0; r < rows.size(); ++r) {
            out << (r ? ",\n " : "\n ") << "{";
            for (size_t c = 0; c < headers.size(); ++c) {
                out << (c ? ", " : "") << JsonString(headers[c]) << ": " << JsonString(rows[r][c]);
            }
            out << "}";
        }
        // An empty list prints "[]" on one line.
        out << (rows.empty() ? "]\n" : "\n]\n");
        break;
    case OutputFormat::Table: {
        std::vector<size_t> widths;
        for (const std::string& h : headers) {
            widths.push_back(Width(h));
        }
        for (auto& row : rows) {
            for (size_t c = 0; c < row.size(); ++c) {
                // Cells are made printable before they are measured, so the widths match what is
                // written; headers are not changed.
                row[c] = Printable(row[c]);
                widths[c] = std::max(widths[c], Width(row[c]));
            }
        }
        auto line = [&](const std::vector<std::string>& cells) {
            std::string text;
            for (size_t c = 0; c < cells.size(); ++c) {
                text += cells[c];
                if (c + 1 < cells.size()) {
                    // Each cell but the last is padded to its column's width plus two blanks, so
                    // width 5 and cell "ab" give 5 spaces after it. The last cell gets none, so
                    // lines have no trailing blanks.
                    text.append(widths[c] - Width(cells[c]) + 2, ' ');
                }
            }
            out << text << "\n";
        };
        line(headers);
        for (const auto& row : rows) {
            line(row);
        }
        break;
    }
    }
}

} // namespace cli
