// The command-line decoder reads a file's bytes as the input box holds the same text: against
// Qt's own UTF-8 reading and the box's blank for a no-break space, over random broken UTF-8.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <random>
#include <string>

#include "core/box_text.h"

namespace {

TEST(BoxTextQtTest, AgreesWithQtOnRandomBrokenUtf8) {
    // Pieces that make and break sequences: ASCII, every kind of lead byte, continuation bytes
    // at the edges of their ranges, bytes that never occur, and whole valid sequences.
    const std::string pieces[] = {"S",
                                  "1",
                                  " ",
                                  "\x00",
                                  "\x7F",
                                  "\x80",
                                  "\x8F",
                                  "\x90",
                                  "\x9F",
                                  "\xA0",
                                  "\xBF",
                                  "\xC0",
                                  "\xC1",
                                  "\xC2",
                                  "\xDF",
                                  "\xE0",
                                  "\xED",
                                  "\xEF",
                                  "\xF0",
                                  "\xF4",
                                  "\xF5",
                                  "\xFF",
                                  "\xC2\xA0",
                                  "\xE2\x80\xA8",
                                  "\xEF\xBF\xBD",
                                  "\xEF\xBF\xBE",
                                  "\xF0\x9F\x93\xA1"};
    std::mt19937 random(4711);
    std::string scratch;
    for (int round = 0; round < 50000; ++round) {
        std::string bytes;
        const std::size_t count = random() % 12;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& piece = pieces[random() % std::size(pieces)];
            bytes += piece.empty() ? std::string(1, '\0') : piece;
        }
        const QByteArray qt =
            QString::fromUtf8(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())))
                .replace(QChar::Nbsp, QLatin1Char(' '))
                .toUtf8();
        const std::string_view ours = kestrin::BoxLineText(bytes, scratch);
        ASSERT_EQ(ours, std::string_view(qt.constData(), static_cast<std::size_t>(qt.size())))
            << QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))
                   .toHex(' ')
                   .constData();
    }
}

}  // namespace
