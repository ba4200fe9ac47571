// INI reader: any bytes parse; every key reads back; a written value, whatever
// it holds, stays one value of one key.

#include "platform/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using rdesk::IniFile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    IniFile ini;
    ini.loadBytes(bytes);
    for (const QString &section : ini.sections()) {
        for (const QString &key : ini.keys(section)) {
            ini.readString(section, key);
            ini.readInteger(section, key, 0);
            ini.readFloat(section, key, 0);
        }
        ini.sectionValues(section);
    }
    if (!ini.isModified() && ini.toBytes() != bytes)
        std::abort(); // an unchanged file is written back byte for byte

    // The input's text as a value: no other key may appear.
    const QString value = QString::fromUtf8(bytes);
    IniFile out;
    out.writeString(QStringLiteral("Event"), QStringLiteral("Name"), value);
    IniFile back;
    back.loadBytes(out.toBytes());
    if (back.sections() != QStringList{QStringLiteral("Event")}
        || back.keys(QStringLiteral("Event")) != QStringList{QStringLiteral("Name")})
        std::abort();
    return 0;
}
