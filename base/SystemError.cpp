#include "base/SystemError.h"

#include <cerrno>

namespace rimtext {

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
    default:
        return "システムエラー " + std::to_string(error);
    }
}

}  // namespace rimtext
