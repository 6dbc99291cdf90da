/* messages.c: the messages of the copy program, as JIS codes. */
/* Run it through varnhold before compiling: each string becomes a list of byte constants. */

#include <stddef.h>

static const unsigned char msg_open[] = {"ファイルを開けません", 0};
static const unsigned char msg_read[] = {"読み込み中にエラーが起きました", 0};
static const unsigned char msg_full[] = {"ディスクがいっぱいです", 0};
static const unsigned char msg_done[] = {"コピーが終わりました", 0};
static const unsigned char msg_ask[] = {"続けますか（Ｙ／Ｎ）", 0};

const unsigned char *const messages[] = {
    msg_open,
    msg_read,
    msg_full,
    msg_done,
    msg_ask,
    NULL,
};
