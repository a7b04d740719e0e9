// The note that holds the checksum of the driver image's loaded part. The
// build writes the checksum into it as its last step (stamp_driver); sndout
// compares it before the system loader maps the image
// (wave_player/host/driver_checksum.h). It sits in a note segment among the
// image's first bytes, where no code or data of ours can move it.
#include "driver/ovwdsk_abi.h"

#define OVWDSK_AS_TEXT(x) #x
#define OVWDSK_NUMBER_TEXT(x) OVWDSK_AS_TEXT(x)

__asm__(".pushsection .note.ovwdsk.checksum,\"a\",@note\n"
        ".balign 4\n"
        ".long 2f - 1f\n"  // the name's size, with its NUL
        ".long 8\n"        // the checksum's
        ".long " OVWDSK_NUMBER_TEXT(OVWDSK_CHECKSUM_NOTE_TYPE) "\n"
        "1: .asciz \"" OVWDSK_CHECKSUM_NOTE_NAME "\"\n"
        "2: .balign 4\n"
        ".quad 0\n"  // stamped by the build
        ".popsection\n");
