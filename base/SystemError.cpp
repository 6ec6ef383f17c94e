/*
 * Turns error numbers into Japanese sentences through two separate switches, one over errno values
 * and one over the codes of Windows calls. The numberings overlap without agreeing: on Linux errno
 * 32 is EPIPE, while Windows code 32 is a sharing violation, so the caller must pick the function
 * that matches the source of its number. Neither function reads errno or GetLastError itself; both
 * work from the argument alone and keep no state. A number without a case ends in the default
 * branch, so the result is never empty.
 */
#include "base/SystemError.h"

#include <cerrno>

namespace rimtext {

// The labels are errno macros because their values differ between systems. Two labels with the
// same value do not compile, so a new case needs a macro that is distinct on every system the
// program is built for.
std::string SystemErrorText(int error) {
    switch (error) {
    case ENOENT:
        return "ファイルまたはフォルダがありません";
    case ENOTDIR:
        return "パスの途中がフォルダではありません";
    case EISDIR:
        return "フォルダです";
    case EACCES:
        return "アクセスが許可されていません";
    case EPERM:
        return "操作が許可されていません";
    case EROFS:
        return "読み取り専用のファイルシステムです";
    case ENOSPC:
        return "ディスクの空きがありません";
#if defined(EDQUOT)
    // Not every C library defines EDQUOT, hence the guard. Without the macro this case disappears
    // and the number would be handled by the default branch.
    case EDQUOT:
        return "ディスクの割り当て量を超えました";
#endif
    case EFBIG:
        return "ファイルが大きすぎます";
    case EEXIST:
        return "同じ名前がすでにあります";
    case ENAMETOOLONG:
        return "名前が長すぎます";
    case ELOOP:
        return "シンボリックリンクが循環しています";
    case EBUSY:
        return "使用中です";
    case ETXTBSY:
        return "実行中のファイルです";
    case EMFILE:
        return "開いているファイルが多すぎます";
    case ENFILE:
        return "システム全体で開いているファイルが多すぎます";
    case ENOMEM:
        return "メモリが足りません";
    case EIO:
        return "入出力エラーです";
    case ENXIO:
        return "デバイスがありません";
    case ENODEV:
        return "その操作はこのデバイスではできません";
    case EPIPE:
        return "読み手が閉じています";
    case EINVAL:
        return "引数が正しくありません";
    case ECONNREFUSED:
        return "接続を拒否されました";
    case ECONNRESET:
        return "接続が切れました";
    case ETIMEDOUT:
        return "時間切れです";
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so it gets this text too and cannot have
    // a label of its own there.
    case EAGAIN:
        return "一時的に使えません";
    case EINTR:
        return "割り込まれました";
    case EBADF:
        return "ファイル記述子が正しくありません";
    case EXDEV:
        return "別のファイルシステムにまたがっています";
    case ENOTEMPTY:
        return "フォルダが空ではありません";
    case EOVERFLOW:
        return "値が大きすぎます";
    case ENOEXEC:
        return "実行できる形式ではありません";
    // Zero comes here as well, since no errno macro has that value: 0 gives "システムエラー 0".
    default:
        return "システムエラー " + std::to_string(error);
    }
}

// Codes that tell the user the same thing share one return and stand under the lowest of them, so
// the labels are not in strict numeric order: 1117 is found beside 23. Look through the groups
// before adding a code, because a second label with the same number does not compile.
std::string WindowsErrorText(unsigned long error) {
    switch (error) {
    case 1:  // ERROR_INVALID_FUNCTION
        return "その操作はこのデバイスではできません";
    // Codes 2 and 3 tell a missing file from a missing folder, which ENOENT does not, so its text
    // in SystemErrorText names both.
    case 2:  // ERROR_FILE_NOT_FOUND
        return "ファイルがありません";
    case 3:  // ERROR_PATH_NOT_FOUND
        return "フォルダがありません";
    case 4:  // ERROR_TOO_MANY_OPEN_FILES
        return "開いているファイルが多すぎます";
    case 5:   // ERROR_ACCESS_DENIED
    case 12:  // ERROR_INVALID_ACCESS
        return "アクセスが許可されていません";
    case 6:  // ERROR_INVALID_HANDLE
        return "ハンドルが正しくありません";
    case 8:   // ERROR_NOT_ENOUGH_MEMORY
    case 14:  // ERROR_OUTOFMEMORY
        return "メモリが足りません";
    case 15:  // ERROR_INVALID_DRIVE
        return "ドライブがありません";
    case 17:  // ERROR_NOT_SAME_DEVICE
        return "別のドライブにまたがっています";
    case 19:  // ERROR_WRITE_PROTECT
        return "ディスクが書き込み禁止です";
    case 21:  // ERROR_NOT_READY
        return "デバイスの準備ができていません";
    case 23:    // ERROR_CRC
    case 25:    // ERROR_SEEK
    case 29:    // ERROR_WRITE_FAULT
    case 30:    // ERROR_READ_FAULT
    case 1117:  // ERROR_IO_DEVICE
        return "入出力エラーです";
    case 31:  // ERROR_GEN_FAILURE
        return "デバイスが動作していません";
    // 32 concerns the file as a whole, opened elsewhere in a way that excludes this use; 33
    // concerns a locked range of bytes within it.
    case 32:  // ERROR_SHARING_VIOLATION
        return "ほかのプログラムがファイルを使用しています";
    case 33:  // ERROR_LOCK_VIOLATION
        return "ほかのプログラムがファイルをロックしています";
    case 38:  // ERROR_HANDLE_EOF
        return "ファイルの終わりを越えています";
    case 39:   // ERROR_HANDLE_DISK_FULL
    case 112:  // ERROR_DISK_FULL
        return "ディスクの空きがありません";
    case 50:  // ERROR_NOT_SUPPORTED
        return "その操作はできません";
    case 53:  // ERROR_BAD_NETPATH
    case 67:  // ERROR_BAD_NET_NAME
        return "ネットワークのパスが見つかりません";
    case 55:    // ERROR_DEV_NOT_EXIST
    case 1200:  // ERROR_BAD_DEVICE
        return "デバイスがありません";
    case 59:    // ERROR_UNEXP_NET_ERR
    case 64:    // ERROR_NETNAME_DELETED
    case 1231:  // ERROR_NETWORK_UNREACHABLE
        return "ネットワークの接続が切れました";
    case 65:  // ERROR_NETWORK_ACCESS_DENIED
        return "ネットワークへのアクセスが許可されていません";
    // Which of the two arrives depends on the call: creating a file that must be new reports 80,
    // creating a folder that exists reports 183.
    case 80:   // ERROR_FILE_EXISTS
    case 183:  // ERROR_ALREADY_EXISTS
        return "同じ名前がすでにあります";
    case 82:  // ERROR_CANNOT_MAKE
        return "ファイルを作れません";
    case 87:  // ERROR_INVALID_PARAMETER
        return "引数が正しくありません";
    case 109:  // ERROR_BROKEN_PIPE
    case 232:  // ERROR_NO_DATA
        return "読み手が閉じています";
    case 111:  // ERROR_BUFFER_OVERFLOW
    case 206:  // ERROR_FILENAME_EXCED_RANGE
        return "名前が長すぎます";
    case 123:  // ERROR_INVALID_NAME
        return "名前に使えない文字があります";
    case 145:  // ERROR_DIR_NOT_EMPTY
        return "フォルダが空ではありません";
    case 161:  // ERROR_BAD_PATHNAME
        return "パスが正しくありません";
    case 170:  // ERROR_BUSY
    case 231:  // ERROR_PIPE_BUSY
        return "使用中です";
    case 223:  // ERROR_FILE_TOO_LARGE
        return "ファイルが大きすぎます";
    case 225:  // ERROR_VIRUS_INFECTED
        return "ウイルス対策ソフトが止めました";
    case 267:  // ERROR_DIRECTORY
        return "フォルダ名が正しくありません";
    case 303:  // ERROR_DELETE_PENDING
        return "ファイルは削除されるところです";
    case 362:  // ERROR_CLOUD_FILE_PROVIDER_NOT_RUNNING
        return "クラウドのファイルを扱うプログラムが動いていません";
    case 995:  // ERROR_OPERATION_ABORTED
        return "操作が中止されました";
    case 1005:  // ERROR_UNRECOGNIZED_VOLUME
        return "ディスクのファイルシステムを認識できません";
    case 1142:  // ERROR_TOO_MANY_LINKS
        return "ハードリンクが多すぎます";
    // 1175 to 1177 are the codes of ReplaceFile, which puts a new file in the place of an old one.
    // The first says that the old file could not be removed, the other two that the new one could
    // not take its name, hence the two texts.
    case 1175:  // ERROR_UNABLE_TO_REMOVE_REPLACED
        return "元のファイルを置き換えられません. ほかのプログラムが開いていないか確かめてください";
    case 1176:  // ERROR_UNABLE_TO_MOVE_REPLACEMENT
    case 1177:  // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2
        return "新しいファイルを元の名前にできません";
    case 1224:  // ERROR_USER_MAPPED_FILE
        return "ほかのプログラムがファイルをメモリに割り当てています";
    case 1295:  // ERROR_DISK_QUOTA_EXCEEDED
    case 1816:  // ERROR_NOT_ENOUGH_QUOTA
        return "ディスクの割り当て量を超えました";
    case 1314:  // ERROR_PRIVILEGE_NOT_HELD
        return "必要な特権がありません";
    case 1392:  // ERROR_FILE_CORRUPT
        return "ファイルが壊れています";
    case 1450:  // ERROR_NO_SYSTEM_RESOURCES
        return "システムの資源が足りません";
    case 1460:  // ERROR_TIMEOUT
        return "時間切れです";
    case 1920:  // ERROR_CANT_ACCESS_FILE
        return "ファイルにアクセスできません";
    case 1921:  // ERROR_CANT_RESOLVE_FILENAME
        return "シンボリックリンクが循環しています";
    case 4350:  // ERROR_FILE_OFFLINE
        return "ファイルがオフラインです";
    // The number is printed in decimal and matched whole. An HRESULT that wraps a code does not
    // reach that code's case: 0x80070005 would show as 2147942405, not as the text for 5.
    default:
        return "システムエラー " + std::to_string(error);
    }
}

}  // namespace rimtext
