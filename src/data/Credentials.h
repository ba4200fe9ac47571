#pragma once
// Passwords of the FTP and SMTP accounts. They are never written to the
// settings file: they live in a per-user credentials file that only its owner
// may read (mode 0600), one entry per kind of account, server and user.
//
// The file is a small INI file: one section per kind ("FTP", "SMTP"), one key
// per user and server ("user@server", both percent-encoded), the value the
// percent-encoded UTF-8 password.

#include <QString>

namespace rdesk::credentials {

// The file in use: the one set by setFile, else "credentials.ini" in the
// user's configuration folder of the program.
QString file();
// Points the store at another file (tests); empty restores the default.
void setFile(const QString &path);

// The stored password; empty when there is none.
QString password(const QString &kind, const QString &server, const QString &user);

// Stores the password (an empty one removes the entry). Writes the file with
// mode 0600 (its folder 0700 when created here). False when the file could not
// be written.
bool setPassword(const QString &kind, const QString &server, const QString &user,
                 const QString &password);

} // namespace rdesk::credentials
