#pragma once
// The real SportIdent frames of the reference data: frames by name, and the
// 128-byte memory images inside them.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

#include <gtest/gtest.h>

#include "support/TestFolder.h"

#include <cstdint>
#include <stdexcept>

namespace rdesk::test {

// The path of a SportIdent reference file; a missing file ends the test
// with its name.
inline QString siRefFile(const QString &name)
{
    return requireRefFile(QStringLiteral("sportident/") + name);
}

// name -> raw bytes of the frame (STX .. ETX) from gecosi-frames.txt.
inline QHash<QString, QByteArray> siRefFrames()
{
    QHash<QString, QByteArray> frames;
    for (QByteArray line : readRefFile(QStringLiteral("sportident/gecosi-frames.txt")).split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 3)
            frames.insert(QString::fromLatin1(parts[0]),
                          QByteArray::fromHex(parts[2].simplified().replace(" ", "")));
    }
    return frames;
}

// The 128-byte card image of an extended card frame: after STX, command,
// length and the two station bytes, SI-card 6 block frames also carry their
// block number.
inline QByteArray siRefImage(const QByteArray &frame)
{
    if (frame.size() < 2)
        throw std::runtime_error("no such frame in the SportIdent reference data");
    const auto cmd = std::uint8_t(frame.at(1));
    const int skip = cmd == 0xB1 ? 5 : 6;
    QByteArray image = frame.mid(skip, 128);
    EXPECT_EQ(image.size(), 128);
    return image;
}

} // namespace rdesk::test
