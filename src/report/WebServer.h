#pragma once
// An upload target of a report: FTP host, folder, login and the dial-up
// choice, with its one-line text form "server;folder;user;password;entry;ras"
// as the report layout file keeps it.
//
// The password never goes into that text: it is kept in the per-user
// credentials file (kind "FTP", keyed by server and user). The text form
// writes an empty password field, so older readers still find six fields.

#include <QString>

namespace rdesk {

class TWebServer
{
public:
    QString Servername;   // FTP host ("Web Site")
    QString HostDirName;  // folder on the host ("Verzeichnis")
    QString Username;
    QString Password;     // in memory only
    bool UseRAS = true;   // dial a dial-up connection first
    QString RASEntry;

    bool operator==(const TWebServer &other) const = default;

    // The text form with an empty password field. A field that holds ";" or
    // begins with a double quote is written in double quotes (a quote inside
    // doubled), which FromString reads back as written.
    QString AsString() const;
    // Reads the text form; an empty text changes nothing. Missing fields
    // become empty; UseRAS is true exactly when the sixth field is "1". The
    // password field of an older file is taken as it is (see TakeStoredPassword).
    void FromString(const QString &text);

    // After FromString: a password read from the text is moved to the
    // credentials file (true when that happened, so the caller rewrites the
    // text without it); without one, the stored password is looked up.
    bool TakeStoredPassword();
    // Keeps the password in the credentials file; false when that file could
    // not be written. An empty server and user store nothing.
    bool StorePassword() const;

    static constexpr const char *CredentialKind = "FTP";
};

} // namespace rdesk
