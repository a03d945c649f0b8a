/*
 * Downloads the published program files into the In folder and prepares them for the updater.
 * RunUpdate checks its inputs, fetches and unpacks the descriptor, and compares its stamp with
 * FLastDate/FLastTime. Only when they differ does it walk the entries: each file whose local MD5
 * differs is downloaded, checked against the published digest, and added to the update list. The
 * updater itself is not listed but rewritten in place by UpdateRenew. The window shows progress
 * throughout, and FCancel is tested after each download.
 */
#include "update/uUpdateManager.h"

#include "archive/md5.h"
#include "archive/uZipFiles.h"
#include "common/Cp1251.h"
#include "common/OperationUi.h"
#include "common/OrvikError.h"
#include "common/uUtils.h"
#include "transport/uHttpProto.h"
#include "update/ProgramFileNames.h"
#include "update/UpdateWindow.h"

#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QThread>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kPauseAfterFileMs = 200;

// Codes of zero or less give an empty text. strerror's text is decoded in the local 8-bit
// encoding.
QString systemErrorText(int code)
{
    if (code <= 0) return {};
    const char* text = std::strerror(code);
    if (!text || !*text)
        return QStringLiteral("Текст ошибки получить не удалось (SystemErrorCode=%1)").arg(code);
    return QString::fromLocal8Bit(text);
}

bool isZipPackage(const QString& packageName)
{
    // Exactly ".zip": a package named "*.ZIP" is taken as it is, here and by the updater.
    return packageName.endsWith(QLatin1String(".zip"), Qt::CaseSensitive);
}

// The download as the update window shows it: the numbers drive the per-file bar; only a
// download of unknown size writes its line into the log panel.
class DownloadProgressUi : public OperationUi, public DownloadProgressObserver {
public:
    // log may be null. Then log lines are dropped and Ask answers mbOK.
    DownloadProgressUi(UpdateWindow& window, OperationUi* log) : window_(window), log_(log) {}

    void AddLogLine(const QString& line) override
    {
        if (log_) log_->AddLogLine(line);
    }
    void AppendToLastLogLine(const QString& text) override
    {
        if (log_) log_->AppendToLastLogLine(text);
    }
    int Ask(const QString& text, const QString& caption, int buttons, MsgIcon icon) override
    {
        return log_ ? log_->Ask(text, caption, buttons, icon) : mbOK;
    }
    void ProcessMessages() override { window_.ProcessMessages(); }
    // total_ keeps the last reported size. A zero total, meaning unknown size, leaves the bar
    // alone and lets ShowDownloadProgress forward its text to the log panel.
    void DownloadProgress(quint32 total, quint32 received) override
    {
        total_ = total;
        if (total != 0) window_.SetFileProgress(DownloadProgressPercent(total, received));
    }
    void ShowDownloadProgress(const QString& text) override
    {
        if (total_ == 0 && log_) log_->ShowDownloadProgress(text);
    }

private:
    UpdateWindow& window_;
    OperationUi* log_;
    quint32 total_ = 0;
};

// The descriptor's Path may use backslashes, so it is slashed before it is joined to ProgramFolder
// and FileName.
QString localFileOf(const UpdateFileEntry& entry)
{
    return ProgramFolder() + SlashedName(entry.Path) + entry.FileName;
}

}  // namespace

void UpdateWindow::Pause(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

// For example, package "orvikclient.zip" and relative name "bin\orvikclient" give
// "In\orvikclient.zip"="bin\orvikclient".
QString UpdateListLine(const QString& packageName, const QString& relativeName)
{
    return QStringLiteral("\"In\\%1\"=\"%2\"").arg(packageName, relativeName);
}

// Each line is converted to CP1251 and ended with CR LF, the last one included.
QByteArray UpdateListBytes(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) bytes += ToCp1251(line) + "\r\n";
    return bytes;
}

TUpdateManager::TUpdateManager(UpdateWindow& window, OperationUi* log) : window_(window), log_(log) {}

// Without connection info, a default-constructed THttpConnectInfo is used. Any nonzero code
// raises: a disk-full code as DiskFullError naming the target folder, any other as OrvikError with
// the URL, the file name and the last WinInet and system error codes.
void TUpdateManager::DownloadFile(const QString& remotePath, const QString& localPath)
{
    DownloadProgressUi progress(window_, log_);
    static const THttpConnectInfo direct;
    const qint32 code =
        HTTPGetFileEx(remotePath, localPath, FConnectInfo ? *FConnectInfo : direct, nullptr, &progress);
    if (code == 0) return;
    const QString name = QFileInfo(localPath).fileName();
    if (DownloadDiskFull(code))
        throw DiskFullError(
            DiskFullText(QStringLiteral("Загрузка обновления ") + name, QFileInfo(localPath).absolutePath()));
    const QString winInet = QStringLiteral("\r\n WININET: ErrorCode=%1; %2")
                                .arg(LastWinInetError)
                                .arg(LastWinInetError > 0 ? WinInetErrorText(LastWinInetError) : QString());
    const QString system = QStringLiteral("\r\n SYSTEM : ErrorCode=%1; %2")
                               .arg(LastSystemError)
                               .arg(systemErrorText(LastSystemError));
    throw OrvikError(QStringLiteral("UpdateManager->DownloadFile: ") + DownloadErrorText(code, name) +
                     QStringLiteral("\r\n URL : ") + remotePath + QStringLiteral("\r\n FILE : ") + name +
                     winInet + system);
}

// The doubles are compared exactly, and any difference in either part counts as new, so an older
// stamp also leads to an update.
bool TUpdateManager::CheckNeedUpdate()
{
    descriptor_.ReadStamp(FNewDate, FNewTime);
    return FNewDate != FLastDate || FNewTime != FLastTime;
}

// The archive is deleted before the download so a stale copy is never unpacked, and deleted again
// once its member is read. A read result below 1 means the member was not obtained.
void TUpdateManager::fetchDescriptor()
{
    EnsureFolder(InFolder());
    const QString archive = InFolder() + QLatin1String(kDescriptorArchive);
    DeleteFileOrFail(archive, true);
    DownloadFile(QLatin1String(kDescriptorRemotePath), archive);
    QByteArray xml;
    if (UnZipFileToBuffer(archive, QLatin1String(kDescriptorMember), xml) < 1)
        throw OrvikError(QStringLiteral("UnZipFileToStream: Не удалось распаковать файл \"%1\"")
                             .arg(QLatin1String(kDescriptorArchive)));
    DeleteFileOrFail(archive, false);
    descriptor_.Load(xml);
}

void TUpdateManager::RunUpdate()
{
    // Only negative stamps are refused. Zero, the value for a stamp never stored, is accepted.
    if (!FConnectInfo) throw OrvikError(QStringLiteral("UpdateManager: Не переданы параметры подключения"));
    if (FLastDate < 0 || FLastTime < 0)
        throw OrvikError(QStringLiteral("UpdateManager: Не переданы значения даты последнего обновления"));

    FCancel = false;
    window_.ShowWindow();
    // The window is hidden on every exit, including exceptions from fetching or checking.
    const auto hide = qScopeGuard([this] { window_.HideWindow(); });
    window_.ProcessMessages();
    window_.SetStatusFirst(QStringLiteral("Поиск доступных обновлений..."));
    window_.SetStatusSecond(QString());
    window_.ProcessMessages();

    fetchDescriptor();
    if (!CheckNeedUpdate()) {
        FUpdateFound = false;
        return;
    }
    processEntries();
}

void TUpdateManager::processEntries()
{
    // Every entry is checked before the first download: a broken or hostile descriptor ends
    // the run with nothing fetched.
    const std::vector<UpdateFileEntry> entries = descriptor_.Files();
    const int count = static_cast<int>(entries.size());
    // Each entry except the updater advances the bar and pauses. The final SetMainProgress fills
    // the bar either way.
    window_.SetMainProgress(0, count);

    QStringList list;
    QString updaterPackage;
    for (int i = 0; i < count; ++i) {
        const bool updaterEntry = fetchEntry(entries[i], i + 1, count, list, updaterPackage);
        if (updaterEntry) continue;  // the updater is replaced below, not listed
        window_.SetMainProgress(i + 1, count);
        window_.ProcessMessages();
        window_.Pause(kPauseAfterFileMs);
    }

    // saveList runs even for an empty list, so an old list is removed. UpdateRenew runs only when
    // the updater's package was fetched and still exists.
    saveList(list);
    if (!updaterPackage.isEmpty() && QFileInfo::exists(updaterPackage)) UpdateRenew(updaterPackage);
    window_.SetMainProgress(count, count);
}

bool TUpdateManager::fetchEntry(const UpdateFileEntry& entry, int index, int count, QStringList& list,
                                QString& updaterPackage)
{
    const QString ofCount = QStringLiteral("%1 из %2").arg(index).arg(count);
    window_.SetStatusFirst(QString());
    window_.SetStatusFirst(QStringLiteral("Проверка файла %1").arg(entry.FileName));
    window_.SetStatusSecond(ofCount);
    window_.ProcessMessages();

    // A missing local file digests as empty input, so it always counts as changed.
    if (DigestsEqual(DigestFromHex(entry.MD5HASH), MD5OfFile(localFileOf(entry)))) return false;

    // Set once any local file differs from its published digest.
    FUpdateFound = true;
    const QString package = entry.PackageName();
    window_.SetStatusFirst(QStringLiteral("Загрузка файла %1").arg(package));
    window_.SetStatusSecond(ofCount);
    window_.ProcessMessages();
    // The URL is UpdateURL followed directly by the package name, with no separator added, so
    // UpdateURL must end with one.
    const QString packagePath = InFolder() + package;
    DownloadFile(descriptor_.UpdateURL() + package, packagePath);
    checkPackage(entry, packagePath);

    window_.ProcessMessages();
    // Cancel is checked only here, after a file is downloaded and verified. The flag is cleared
    // before raising, so the next run starts clear.
    if (FCancel) {
        FCancel = false;
        throw OrvikError(QStringLiteral("Операция отменена пользователем"));
    }
    // The updater is recognised by FileName alone, whatever its Path.
    if (entry.FileName == QLatin1String(kUpdaterName)) {
        updaterPackage = packagePath;
        return true;
    }
    list.append(UpdateListLine(package, entry.RelativeName()));
    return false;
}

void TUpdateManager::checkPackage(const UpdateFileEntry& entry, const QString& packagePath)
{
    const QString package = entry.PackageName();
    TMD5Digest digest;
    // For a ".zip" package the digest covers the unpacked member named FileName, not the archive
    // itself; a plain package is digested as it is. A positive UnZipValidate result is a fault. A
    // negative read carries the negated zip code, and -NoFiles is reported as a missing member.
    if (isZipPackage(package)) {
        const int valid = UnZipValidate(packagePath);
        if (valid > 0)
            throw OrvikError(QStringLiteral("UpdateManager.ZipValidate: Файл \"%1\" скачан с ошибкой. %2")
                                 .arg(package, UnZipErrorText(valid)));
        QByteArray member;
        const int read = UnZipFileToBuffer(packagePath, entry.FileName, member);
        if (read == -ZipResult::NoFiles)
            throw OrvikError(QStringLiteral("UpdateManager: В пакете \"%1\" нет файла \"%2\"")
                                 .arg(package, entry.FileName));
        if (read < 1)
            throw OrvikError(QStringLiteral("UpdateManager.ZipValidate: Файл \"%1\" скачан с ошибкой. %2")
                                 .arg(package, UnZipErrorText(-read)));
        digest = MD5OfBytes(member);
    } else {
        digest = MD5OfFile(packagePath);
    }
    // The published digest is shown in lower case.
    if (!DigestsEqual(digest, DigestFromHex(entry.MD5HASH)))
        throw OrvikError(
            QStringLiteral("UpdateManager: Файл \"%1\" скачан с ошибкой: контрольная сумма \"%2\" "
                           "не совпадает с опубликованной (%3)")
                .arg(package, entry.FileName, entry.MD5HASH.toLower()));
}

void TUpdateManager::saveList(const QStringList& list)
{
    // An old list must never meet the new packages, so it goes even when there is nothing to list.
    const QString listFile = InFolder() + QLatin1String(kUpdateListName);
    if (!list.isEmpty()) window_.SetStatusFirst(QStringLiteral("Сохраняем список обновлений"));
    DeleteFileOrFail(listFile, false);
    if (list.isEmpty()) return;
    // QSaveFile writes a temporary file and renames it on commit, so a failed write leaves no
    // partial list. errno is cleared first, so a stale value cannot pass for disk-full.
    QSaveFile file(listFile);
    const QByteArray bytes = UpdateListBytes(list);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (IsDiskFullError(errno) || DiskFullAt(listFile))
            throw DiskFullError(DiskFullText(QStringLiteral("Сохранение списка обновлений"), InFolder()));
        throw OrvikError(QStringLiteral("UpdateManager: Невозможно записать файл:\r\n") + listFile);
    }
}

// Replaces the updater binary from its package while keeping a backup name until the new file is
// committed.
void TUpdateManager::UpdateRenew(const QString& package)
{
    const QString updater = ProgramFolder() + QLatin1String(kUpdaterName);
    const QString backup = updater + QStringLiteral(".back");
    DeleteFileOrFail(backup, false);
    // The backup is a second name of the same file: the updater itself never goes missing,
    // even when the program ends half-way.
    const QByteArray updaterName = QFile::encodeName(updater);
    // Raises if the updater is not a regular file. If link fails, a copy serves as the backup.
    if (!QFileInfo(updater).isFile() ||
        (::link(updaterName.constData(), QFile::encodeName(backup).constData()) != 0 &&
         !QFile::copy(updater, backup)))
        throw OrvikError(QStringLiteral("UpdateManager: Невозможно переименовать файл \"%1\"")
                             .arg(QLatin1String(kUpdaterName)));
    // Runs on every exit, including success. The backup is renamed back only when the updater name
    // is missing, and the backup is then deleted.
    const auto dropBackup = qScopeGuard([&] {
        if (!QFileInfo::exists(updater)) QFile::rename(backup, updater);
        DeleteFileOrFail(backup, false);
    });

    int code = ZipResult::Ok;
    QByteArray bytes;
    if (isZipPackage(QFileInfo(package).fileName())) {
        const int read = UnZipFileToBuffer(package, QLatin1String(kUpdaterName), bytes);
        // A read of 0 becomes the generic Error, while a negative read carries the negated zip
        // code.
        if (read < 1) code = read == 0 ? ZipResult::Error : -read;
    } else {
        QFile plain(package);
        if (!plain.open(QIODevice::ReadOnly))
            code = ZipResult::ArchiveNotFound;
        else
            bytes = plain.readAll();
    }
    errno = 0;
    if (code == ZipResult::Ok) {
        // Written beside the updater and renamed over it; the old file's permission bits carry over.
        QSaveFile file(updater);
        // Without the fallback, a temporary that cannot be made beside the updater fails the write
        // instead of overwriting the updater in place.
        file.setDirectWriteFallback(false);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.setPermissions(QFile::permissions(backup)) || !file.commit())
            code = ZipResult::DiskFull;
    }
    if (code != ZipResult::Ok) {
        // errno is captured at once, before the calls below can change it.
        const int systemError = errno;
        if (code == ZipResult::DiskFull && (IsDiskFullError(systemError) || DiskFullAt(updater)))
            throw DiskFullError(DiskFullText(QStringLiteral("Обновление программы renew"), ProgramFolder()));
        throw OrvikError(QStringLiteral("UpdateManager->UpdateRenew: Ошибка при распаковке файла \"%1\"\r\n"
                                        "UnZipErrorText: %2\r\nSystemErrorCode=%3\r\nSystemErrorText: %4")
                             .arg(QFileInfo(package).fileName(), UnZipErrorText(code))
                             .arg(systemError)
                             .arg(systemErrorText(systemError)));
    }
    // The package is removed only after the new updater has been committed.
    DeleteFileOrFail(package, false);
}
