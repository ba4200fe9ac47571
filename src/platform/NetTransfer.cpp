/*
 * Uploads files by FTP and sends mail by SMTP through libcurl, and builds the text of those mails.
 * A session's Connect creates a CurlHandle that lives until Disconnect, so later requests can
 * reuse the open connection; they set their options on it and call perform. A failed perform
 * throws ETransferError with a kind taken from the curl code, the local read or the cancel flag.
 * Requests block, so they suit RunOffUiThread, while Cancel merely sets an atomic flag that the
 * progress callback polls. ComposeMail yields the bytes that Send expects.
 */
#include "platform/NetTransfer.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>

#include <atomic>
#include <exception>

namespace rdesk::net {

namespace {

// libcurl's global set-up, once per process, before the first handle.
void initCurl()
{
    // A function-local static is initialised once even when several threads get here together; the
    // others wait until it is done.
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

bool hasControl(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// "host" or "host:port" from what the user typed; no path, no user part.
QString hostPart(const TAccount &account, const char *scheme)
{
    QString host = account.host.trimmed();
    const QString prefix = QString::fromLatin1(scheme) + QStringLiteral("://");
    if (host.startsWith(prefix, Qt::CaseInsensitive))
        host = host.mid(prefix.size());
    while (host.endsWith(u'/'))
        host.chop(1);
    // These characters would end the host part of the URL or shift where it begins, so the text is
    // refused rather than repaired.
    if (host.isEmpty() || hasControl(host) || host.contains(u'/') || host.contains(u'@') || host.contains(u' ')
        || host.contains(u'?') || host.contains(u'#') || host.contains(u'\\'))
        throw ETransferError(Failure::BadInput, QStringLiteral("host name"));
    // A port typed with the host name wins over the port of the account.
    if (account.port > 0 && !host.contains(u':'))
        host += u':' + QString::number(account.port);
    return host;
}

// Encodes one path segment, so that "?", "#" or "%" in a name stay part of the name. Control
// characters are refused because libcurl decodes the path again, and a line break would cut the
// FTP command in two.
QByteArray encodeSegment(const QString &segment)
{
    if (hasControl(segment))
        throw ETransferError(Failure::BadInput, QStringLiteral("file or folder name"));
    return QUrl::toPercentEncoding(segment);
}

// The URL path of a folder: "" login folder, "/x" from the root, "x/y" below
// the login folder; ends with "/".
QByteArray folderPath(const QString &folder)
{
    // Example: "/a b/c" gives "%2F/a%20b/c/", and "x\y" gives "x/y/". The root has to be written
    // as "%2F" because the plain slash after the host merely separates it from the path. The
    // closing slash makes libcurl take the last segment as a folder, not as a file.
    QByteArray path;
    QString rest = folder.trimmed();
    rest.replace(u'\\', u'/');
    if (rest.startsWith(u'/')) {
        path = "%2F";
        while (rest.startsWith(u'/'))
            rest.remove(0, 1);
    }
    for (const QString &segment : rest.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == QLatin1String(".."))
            throw ETransferError(Failure::BadInput, QStringLiteral("folder name"));
        if (!path.isEmpty() && !path.endsWith('/'))
            path += '/';
        path += encodeSegment(segment);
    }
    if (!path.isEmpty())
        path += '/';
    return path;
}

// The groups steer the callers: ChangeFolder and CreateFolder answer false for Refused and Other
// but throw for the rest, and the FTP Connect turns Refused into LoginRefused. Moving a code to
// another group changes those methods too.
Failure failureOf(CURLcode code)
{
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        return Failure::Cancelled;
    case CURLE_LOGIN_DENIED:
        return Failure::LoginRefused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
        return Failure::Socket;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return Failure::Certificate;
    case CURLE_READ_ERROR:
        return Failure::LocalFile;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_UPLOAD_FAILED:
    case CURLE_QUOTE_ERROR:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_SEND_FAIL_REWIND:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return Failure::Refused;
    default:
        return Failure::Other;
    }
}

// One libcurl easy handle with the options both protocols share: TLS when
// offered, bounded waits, progress and cancel through the transfer callback.
class CurlHandle
{
public:
    CurlHandle()
    {
        initCurl();
        m_curl = curl_easy_init();
        if (!m_curl)
            throw ETransferError(Failure::Other, QStringLiteral("libcurl"));
    }
    ~CurlHandle() { curl_easy_cleanup(m_curl); }
    CurlHandle(const CurlHandle &) = delete;
    CurlHandle &operator=(const CurlHandle &) = delete;

    CURL *get() const { return m_curl; }

    // Sets the options that stay on the handle for its whole life. The flag is borrowed and must
    // outlive the requests; libcurl also keeps this object's address for the callbacks, which is
    // why the class cannot be copied.
    void common(const TAccount &account, std::atomic<bool> *cancelled)
    {
        m_user = account.user.toUtf8();
        m_password = account.password.toUtf8();
        m_cancelled = cancelled;
        // Keeps libcurl from using signals for its timeouts, which would be unsafe when requests
        // run on a worker thread.
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
        curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, 20L);
        curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 30L);
        // Less than 1 byte per second for 60 seconds ends the request as a timeout, reported as
        // Failure::Socket. There is no limit on the total time, so a long but moving upload goes
        // on.
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, 60L);
        // Without a user name no credentials are set; libcurl then logs in to FTP anonymously and
        // sends mail without a login.
        if (!m_user.isEmpty()) {
            curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_user.constData());
            curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_password.constData());
        }
        // Progress is off by default in libcurl; without this line onProgress would not be called
        // and Cancel could not stop a running request.
        curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &CurlHandle::onProgress);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    }

    void setUrl(const QByteArray &url)
    {
        m_url = url;
        curl_easy_setopt(m_curl, CURLOPT_URL, m_url.constData());
    }

    // Sends `data` (a file or a buffer) as the upload of the next perform.
    void setUpload(QIODevice *source, qint64 size, ProgressFn progress)
    {
        // A null source returns the handle to a request without upload and drops the pointer and
        // the progress function. Callers do this before their file or buffer goes out of scope,
        // because the handle lives on.
        m_source = source;
        m_progress = std::move(progress);
        curl_easy_setopt(m_curl, CURLOPT_UPLOAD, source ? 1L : 0L);
        curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, source ? &CurlHandle::onRead : nullptr);
        curl_easy_setopt(m_curl, CURLOPT_READDATA, source ? this : nullptr);
        curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(source ? size : -1));
    }

    // Performs the request; throws ETransferError on failure.
    void perform()
    {
        m_readFailed = false;
        const CURLcode code = curl_easy_perform(m_curl);
        if (code == CURLE_OK)
            return;
        // The order matters: an abort from onRead also arrives as CURLE_ABORTED_BY_CALLBACK, which
        // failureOf would report as Cancelled, so m_readFailed is asked first. A set cancel flag
        // then overrides any kind. A request that finished well returns above, even if Cancel came
        // at the last moment.
        Failure kind = m_readFailed ? Failure::LocalFile : failureOf(code);
        if (m_cancelled && m_cancelled->load())
            kind = Failure::Cancelled;
        throw ETransferError(kind, QString::fromUtf8(curl_easy_strerror(code)));
    }

private:
    static int onProgress(void *self, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
    {
        auto *h = static_cast<CurlHandle *>(self);
        // A result other than 0 makes libcurl give up the request. It calls this function also
        // while it waits for the server, so a cancel does not need moving data.
        if (h->m_cancelled && h->m_cancelled->load())
            return 1;
        // Reports uploads and stays silent for probes. The function runs on the thread that
        // performs the request, so it must not touch widgets directly when that is a worker
        // thread.
        if (h->m_progress && h->m_source)
            h->m_progress(qint64(ulnow), qint64(ultotal));
        return 0;
    }
    static size_t onRead(char *buffer, size_t size, size_t count, void *self)
    {
        auto *h = static_cast<CurlHandle *>(self);
        // 0 tells libcurl that the data has ended; a negative count is a read error and must not
        // be cast to size_t, where it would become a huge length.
        const qint64 n = h->m_source->read(buffer, qint64(size * count));
        if (n < 0) {
            h->m_readFailed = true;
            return CURL_READFUNC_ABORT;
        }
        return size_t(n);
    }

    CURL *m_curl = nullptr;
    QByteArray m_user, m_password, m_url;
    std::atomic<bool> *m_cancelled = nullptr;
    QIODevice *m_source = nullptr;
    ProgressFn m_progress;
    bool m_readFailed = false;
};

// ---- FTP --------------------------------------------------------------------------

class CurlFtpSession final : public IFtpSession
{
public:
    // Any earlier session is dropped first, so a bad host name also leaves the session
    // disconnected. libcurl connects on the first request, so the probe of the login folder is
    // what tests the server and the login.
    void Connect(const TAccount &account) override
    {
        Disconnect();
        // Cleared nowhere else: after a Cancel the flag stays in force for later requests until
        // the next Connect.
        m_cancelled = false;
        m_base = "ftp://" + hostPart(account, "ftp").toUtf8() + '/';
        m_folder.clear();
        auto handle = std::make_unique<CurlHandle>();
        handle->common(account, &m_cancelled);
        curl_easy_setopt(handle->get(), CURLOPT_FTP_USE_EPSV, 1L);
        curl_easy_setopt(handle->get(), CURLOPT_MAX_SEND_SPEED_LARGE, curl_off_t(m_maxSendSpeed));
        // probe works on m_handle, so the handle is stored before the login is proven; the catch
        // block takes it away again, which keeps Connected() false after a failure.
        m_handle = std::move(handle);
        try {
            probe(m_base);
        } catch (const ETransferError &e) {
            m_handle.reset();
            // every refusal while logging in is a refused login
            throw ETransferError(e.kind() == Failure::Refused ? Failure::LoginRefused : e.kind(), e.detail());
        }
    }

    // Tells that a login succeeded and Disconnect was not called since. It does not test the line;
    // libcurl reconnects by itself when the server has closed it.
    bool Connected() const override { return m_handle != nullptr; }

    // Folders count from the login folder, not from the current one: "a" followed by "b" ends in
    // "b", not in "a/b". A folder the server refuses gives false, whereas a malformed name throws,
    // as folderPath runs outside the try block.
    bool ChangeFolder(const QString &folder) override
    {
        if (!m_handle)
            return false;
        const QByteArray path = folderPath(folder);
        try {
            probe(m_base + path);
        } catch (const ETransferError &e) {
            if (e.kind() == Failure::Refused || e.kind() == Failure::Other)
                return false;
            throw;
        }
        // Set after the probe has succeeded, so a failed change leaves Store writing to the
        // previous folder.
        m_folder = path;
        return true;
    }

    bool CreateFolder(const QString &folder) override
    {
        if (!m_handle)
            return false;
        // With this option libcurl creates each folder it cannot enter and tries again, so a probe
        // makes all missing levels of "a/b/c". A folder that exists also gives true. The current
        // folder for Store stays as it was.
        curl_easy_setopt(m_handle->get(), CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR));
        bool ok = true;
        try {
            probe(m_base + folderPath(folder));
        } catch (const ETransferError &e) {
            // The option must be off again on every way out, or a later ChangeFolder would create
            // folders instead of reporting that they are missing. folderPath is called inside the
            // try block, so a malformed name passes here too.
            if (e.kind() != Failure::Refused && e.kind() != Failure::Other) {
                curl_easy_setopt(m_handle->get(), CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
                throw;
            }
            ok = false;
        }
        curl_easy_setopt(m_handle->get(), CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
        return ok;
    }

    void Store(const QString &localPath, const QString &remoteName, const ProgressFn &progress) override
    {
        // The name must be a single segment; a folder is chosen through ChangeFolder.
        if (remoteName.isEmpty() || remoteName.contains(u'/') || remoteName.contains(u'\\'))
            throw ETransferError(Failure::BadInput, QStringLiteral("file name"));
        const QByteArray url = m_base + m_folder + encodeSegment(remoteName);
        if (!m_handle)
            throw ETransferError(Failure::Socket, QStringLiteral("not connected"));
        QFile file(localPath);
        if (!file.open(QIODevice::ReadOnly))
            throw ETransferError(Failure::LocalFile, file.errorString());
        CurlHandle &h = *m_handle;
        // probe leaves NOBODY on, and options persist on the handle, so the request is turned back
        // into one that transfers data. With APPEND off, a remote file of the same name is
        // replaced rather than extended.
        curl_easy_setopt(h.get(), CURLOPT_NOBODY, 0L);
        curl_easy_setopt(h.get(), CURLOPT_APPEND, 0L);
        h.setUrl(url);
        h.setUpload(&file, file.size(), progress);
        // file is a local variable, so the handle must let go of it on success and on failure
        // alike before it is destroyed.
        try {
            h.perform();
        } catch (...) {
            h.setUpload(nullptr, -1, {});
            throw;
        }
        h.setUpload(nullptr, -1, {});
    }

    void Disconnect() override { m_handle.reset(); }

    void Cancel() override { m_cancelled = true; }

    // The value is kept because each Connect starts a new handle and has to apply it again; 0
    // means no limit. Unlike Cancel, this changes the curl handle itself and must not run while
    // another thread performs a request.
    void SetMaxSendSpeed(qint64 bytesPerSecond) override
    {
        m_maxSendSpeed = bytesPerSecond;
        if (m_handle)
            curl_easy_setopt(m_handle->get(), CURLOPT_MAX_SEND_SPEED_LARGE, curl_off_t(bytesPerSecond));
    }

private:
    // A request without transfer: logs in when needed and enters the folder.
    void probe(const QByteArray &url)
    {
        CurlHandle &h = *m_handle;
        h.setUpload(nullptr, -1, {});
        // No file is transferred: libcurl logs in if needed, enters the folders of the URL and
        // stops.
        curl_easy_setopt(h.get(), CURLOPT_NOBODY, 1L);
        h.setUrl(url);
        h.perform();
    }

    std::unique_ptr<CurlHandle> m_handle;
    std::atomic<bool> m_cancelled{false};
    QByteArray m_base;
    QByteArray m_folder;
    qint64 m_maxSendSpeed = 0;
};

// ---- SMTP ---------------------------------------------------------------------------

class CurlSmtpSession final : public ISmtpSession
{
public:
    void Connect(const TAccount &account) override
    {
        Disconnect();
        m_cancelled = false;
        const QString host = hostPart(account, "smtp");
        // hostPart has already added the account's port, so this test covers a typed and a
        // configured 465. That port expects TLS from the first byte; on others the connection
        // starts plain and common() asks for the upgrade.
        const bool implicitTls = host.endsWith(QLatin1String(":465"));
        m_url = (implicitTls ? "smtps://" : "smtp://") + host.toUtf8();
        m_account = account;
        // Log in once on a connection of its own: a refused login or an
        // unreachable server shows before any message.
        CurlHandle check;
        check.common(account, &m_cancelled);
        check.setUrl(m_url);
        curl_easy_setopt(check.get(), CURLOPT_CONNECT_ONLY, 1L);
        check.perform();
        // The connection of check ends with this method, so the first Send logs in again on the
        // kept handle. As the handle is stored last, a failed check leaves the session
        // disconnected.
        auto handle = std::make_unique<CurlHandle>();
        handle->common(account, &m_cancelled);
        handle->setUrl(m_url);
        m_handle = std::move(handle);
    }

    bool Connected() const override { return m_handle != nullptr; }

    void Send(const QString &from, const QString &to, const QByteArray &message) override
    {
        if (!m_handle)
            throw ETransferError(Failure::Socket, QStringLiteral("not connected"));
        // The check also rules out line breaks and angle brackets, which would break the SMTP
        // commands built from "<address>" below.
        if (!IsMailAddress(from) || !IsMailAddress(to))
            throw ETransferError(Failure::BadInput, QStringLiteral("address"));
        const QByteArray fromArg = '<' + from.toUtf8() + '>';
        const QByteArray toArg = '<' + to.toUtf8() + '>';
        // libcurl does not copy this list. It has to live until perform is over, and the option is
        // cleared before the list is freed so that the handle never points to freed memory.
        curl_slist *rcpt = curl_slist_append(nullptr, toArg.constData());
        CurlHandle &h = *m_handle;
        curl_easy_setopt(h.get(), CURLOPT_MAIL_FROM, fromArg.constData());
        curl_easy_setopt(h.get(), CURLOPT_MAIL_RCPT, rcpt);
        QByteArray data = message;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        h.setUpload(&buffer, data.size(), {});
        try {
            h.perform();
        } catch (...) {
            h.setUpload(nullptr, -1, {});
            curl_easy_setopt(h.get(), CURLOPT_MAIL_RCPT, nullptr);
            curl_slist_free_all(rcpt);
            throw;
        }
        h.setUpload(nullptr, -1, {});
        curl_easy_setopt(h.get(), CURLOPT_MAIL_RCPT, nullptr);
        curl_slist_free_all(rcpt);
    }

    void Disconnect() override { m_handle.reset(); }

    void Cancel() override { m_cancelled = true; }

private:
    std::unique_ptr<CurlHandle> m_handle;
    std::atomic<bool> m_cancelled{false};
    QByteArray m_url;
    TAccount m_account;
};

// ---- Mail text ----------------------------------------------------------------------

bool isAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7E || c.unicode() < 0x20)
            return false;
    return true;
}

QByteArray encodedWord(const QString &text)
{
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// A header text: as it is when plain ASCII, else an encoded word.
QByteArray headerText(const QString &text)
{
    // Line breaks become blanks first, since a raw one would end the header and start another.
    // Example: "Info" stays as it is, while "é" becomes "=?UTF-8?B?w6k=?=".
    QString flat = text;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    return isAscii(flat) ? flat.toLatin1() : encodedWord(flat);
}

QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // MIME allows 76 characters of base64 per line. 60 bytes give 80 characters, so one line of 76
    // and one of 4. Every line ends with CR LF, the last one too; empty data gives no line at all.
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

} // namespace

std::unique_ptr<IFtpSession> NewFtpSession()
{
    return std::make_unique<CurlFtpSession>();
}

std::unique_ptr<ISmtpSession> NewSmtpSession()
{
    return std::make_unique<CurlSmtpSession>();
}

// The caller blocks here while the nested event loop keeps the windows alive, so user events can
// arrive in the meantime and the caller must guard against being started again. work and error may
// be captured by reference because the thread has ended before this function returns.
void RunOffUiThread(const std::function<void()> &work)
{
    std::exception_ptr error;
    QEventLoop loop;
    QThread *thread = QThread::create([&work, &error] {
        try {
            work();
        } catch (...) {
            // An exception must not leave the thread function; it is kept and thrown again in the
            // caller's thread, after wait() has made the access to error safe.
            error = std::current_exception();
        }
    });
    // Queued, so the quit waits in the event queue if the thread finishes before exec() starts; a
    // direct call would be lost then and the loop would not end.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    // finished is emitted shortly before the thread has really ended, and deleting a QThread that
    // still runs aborts the program.
    thread->wait();
    delete thread;
    if (error)
        std::rethrow_exception(error);
}

bool IsMailAddress(const QString &address)
{
    // Refuses a missing "@" (-1), one at the start and one at the end; the count below refuses a
    // second one. One character on each side is enough, and whether the domain exists is not
    // tested.
    const qsizetype at = address.lastIndexOf(u'@');
    if (at <= 0 || at == address.size() - 1 || address.size() > 254)
        return false;
    for (QChar c : address) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u == 0x7F || u == '<' || u == '>' || u == '"' || u == ',' || u == ';' || u == '('
            || u == ')' || u == '[' || u == ']' || u == '\\' || u == ':')
            return false;
    }
    return address.count(u'@') == 1;
}

QString MailboxText(const QString &name, const QString &address)
{
    QString flat = name.trimmed();
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    if (flat.isEmpty())
        return address;
    // An encoded word stands without quotes, because mail readers do not decode it inside a quoted
    // string.
    if (!isAscii(flat))
        return QString::fromLatin1(encodedWord(flat)) + QStringLiteral(" <") + address + u'>';
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    bool needsQuotes = false;
    for (QChar c : flat)
        if (specials.contains(c))
            needsQuotes = true;
    if (needsQuotes) {
        // Backslashes are doubled before the quotes are escaped; the other way round would double
        // the backslashes just added. Example: a"b becomes "a\"b" with its outer quotes.
        flat.replace(u'\\', QStringLiteral("\\\\"));
        flat.replace(u'"', QStringLiteral("\\\""));
        flat = u'"' + flat + u'"';
    }
    return flat + QStringLiteral(" <") + address + u'>';
}

// Writes the headers and then a single text part, or a multipart body when there is an attachment
// name. The addresses are checked first because they go into the headers as they are. An
// attachment without a name is left out.
QByteArray ComposeMail(const TMailMessage &m)
{
    if (!IsMailAddress(m.from) || !IsMailAddress(m.toAddress))
        throw ETransferError(Failure::BadInput, QStringLiteral("address"));
    const QDateTime date = m.date.isValid() ? m.date : QDateTime::currentDateTime();
    const QString domain = m.from.mid(m.from.lastIndexOf(u'@') + 1);
    // The "_" does not occur in base64, so no line of an encoded part can be mistaken for the
    // boundary.
    const QByteArray boundary = "=_rdesk3_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray out;
    out += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    out += "From: " + m.from.toLatin1() + "\r\n";
    out += "To: " + MailboxText(m.toName, m.toAddress).toLatin1() + "\r\n";
    out += "Subject: " + headerText(m.subject) + "\r\n";
    out += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::Id128) + '@' + domain.toLatin1() + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    // Base64 keeps the lines short and in ASCII whatever the text holds, so the mail passes
    // servers that carry 7 bits only.
    const QByteArray body = base64Lines(m.text.join(QStringLiteral("\r\n")).toUtf8());
    if (m.attachmentName.isEmpty()) {
        out += "Content-Type: text/plain; charset=UTF-8\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        out += body;
        return out;
    }
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n";
    out += "Content-Type: text/plain; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    out += body;
    QString fileName = m.attachmentName;
    // The name goes between quotes, where a quote or backslash of its own would end or change the
    // parameter.
    fileName.remove(u'"').remove(u'\\');
    const QByteArray nameParam = isAscii(fileName) ? '"' + fileName.toLatin1() + '"' : '"' + encodedWord(fileName) + '"';
    out += "--" + boundary + "\r\n";
    out += "Content-Type: " + m.attachmentType.toLatin1() + "; name=" + nameParam + "\r\n";
    out += "Content-Disposition: attachment; filename=" + nameParam + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    out += base64Lines(m.attachment);
    // The two closing dashes mark the end of the last part. base64Lines ends with CR LF, so the
    // marker stands at the start of a line, as MIME demands.
    out += "--" + boundary + "--\r\n";
    return out;
}

QString MailtoLink(int kind, const QStringList &addresses)
{
    // Kind 1 lists the addresses as CC and 2 as BCC; any other value makes them direct recipients.
    // Encoding keeps "&" or "?" in an address from starting a new field of the link, while "@"
    // stays readable.
    QString link = kind == 1 ? QStringLiteral("mailto:?CC=") : kind == 2 ? QStringLiteral("mailto:?BCC=")
                                                                          : QStringLiteral("mailto:");
    for (const QString &a : addresses)
        link += QString::fromLatin1(QUrl::toPercentEncoding(a.trimmed(), "@")) + u',';
    return link;
}

} // namespace rdesk::net
