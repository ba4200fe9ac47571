#pragma once
// Transfers over the network: FTP upload and SMTP sending (libcurl), the mail
// message with its attachment, and a helper that runs a blocking step on a
// worker thread while the user-interface thread goes on processing events.
//
// Both sessions use TLS where the server offers it (explicit FTPS with AUTH
// TLS, SMTP with STARTTLS) and fall back to the plain protocol otherwise.
// Passwords are handed to libcurl as options, never inside a URL, and are
// never logged or put into an error text.
//
// A session is used from one thread at a time (the worker of RunOffUiThread);
// only Cancel may be called from another thread while a step runs.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace rdesk::net {

// Why a connection or a transfer failed.
enum class Failure {
    Socket,       // host not found, not reached, connection lost or timed out
    Refused,      // the server refused a command (login, folder, file)
    LoginRefused, // the server refused the login
    Certificate,  // the server's TLS certificate was not accepted
    LocalFile,    // the local file could not be read
    BadInput,     // a name or address that cannot be sent safely
    Cancelled,    // Cancel was called
    Other,
};

class ETransferError : public std::runtime_error
{
public:
    ETransferError(Failure kind, const QString &detail)
        : std::runtime_error(detail.toStdString()), m_kind(kind), m_detail(detail) {}
    Failure kind() const { return m_kind; }
    QString detail() const { return m_detail; }

private:
    Failure m_kind;
    QString m_detail;
};

// Bytes done and the announced size (0 when not known); called on the
// worker thread.
using ProgressFn = std::function<void(qint64 done, qint64 total)>;

struct TAccount
{
    QString host;     // "name" or "name:port"; a leading "ftp://" is ignored
    int port = 0;     // used when `host` names none; 0 = the protocol's default
    QString user;
    QString password;
};

class IFtpSession
{
public:
    virtual ~IFtpSession() = default;
    // Connects and logs in (binary transfers). Throws ETransferError: Socket,
    // LoginRefused, BadInput, Cancelled.
    virtual void Connect(const TAccount &account) = 0;
    virtual bool Connected() const = 0;
    // Makes `folder` the current folder ("" the login folder, "/x" from the
    // root, "x/y" below the login folder); false when the server refuses it.
    virtual bool ChangeFolder(const QString &folder) = 0;
    // Creates the folder (and missing folders above it); false when refused.
    virtual bool CreateFolder(const QString &folder) = 0;
    // Stores the local file in the current folder under `remoteName`
    // (replacing, not appending). Throws ETransferError: LocalFile, Refused,
    // Socket, Cancelled, BadInput.
    virtual void Store(const QString &localPath, const QString &remoteName, const ProgressFn &progress) = 0;
    // Ends the session (QUIT) and closes the connection.
    virtual void Disconnect() = 0;
    // Any thread: the step under way stops soon with Failure::Cancelled.
    virtual void Cancel() = 0;
    // Limits the sending speed, bytes per second (0 = none).
    virtual void SetMaxSendSpeed(qint64 bytesPerSecond) = 0;
};

class ISmtpSession
{
public:
    virtual ~ISmtpSession() = default;
    // Connects and logs in (no login with an empty user name). Throws
    // ETransferError: Socket, LoginRefused, Cancelled.
    virtual void Connect(const TAccount &account) = 0;
    virtual bool Connected() const = 0;
    // Sends one composed message (ComposeMail) from `from` to `to`. Throws
    // ETransferError: Refused, Socket, Cancelled, BadInput.
    virtual void Send(const QString &from, const QString &to, const QByteArray &message) = 0;
    virtual void Disconnect() = 0;
    virtual void Cancel() = 0;
};

std::unique_ptr<IFtpSession> NewFtpSession();
std::unique_ptr<ISmtpSession> NewSmtpSession();

// Runs `work` on a worker thread; the calling thread processes its events
// until the work has ended. An exception of `work` is raised again here.
void RunOffUiThread(const std::function<void()> &work);

// ---- Mail messages ----------------------------------------------------------------

// A plain address "local@domain" without spaces, controls, "<", ">", quotes,
// commas or semicolons, so that it can stand in a command and a header.
bool IsMailAddress(const QString &address);
// "Name <address>" with the name quoted where RFC 5322 needs it (a comma or
// another special character), non-ASCII names as an encoded word; only the
// address when the name is empty.
QString MailboxText(const QString &name, const QString &address);

struct TMailMessage
{
    QString from;
    QString toName;
    QString toAddress;
    QString subject;
    QStringList text;           // body lines
    QString attachmentName;     // file name shown to the recipient; empty = none
    QByteArray attachment;
    QString attachmentType = QStringLiteral("text/html");
    QDateTime date;
};

// The message as sent: headers (Date, From, To, Subject, Message-ID,
// MIME-Version), the text as UTF-8 "text/plain" and the attachment in base64.
// Throws ETransferError(BadInput) for an address that is not plain.
QByteArray ComposeMail(const TMailMessage &message);

// "mailto:" link of the addresses for the desktop mail program: kind 0 To
// ("mailto:a,b,"), 1 CC ("mailto:?CC=a,b,"), 2 BCC ("mailto:?BCC=a,b,"), each
// address percent-encoded and followed by ",".
QString MailtoLink(int kind, const QStringList &addresses);

} // namespace rdesk::net
