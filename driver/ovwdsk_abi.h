/* clang-format off */
/* The calling interface of the disk-wave driver OVWDSK.DRV.
 *
 * The driver is a shared object loaded by path. It exports one C entry,
 * `ovwdsk_call`, which takes a register record and returns AX. Where the
 * old interface passed a far address in DX:AX, the record carries a host
 * pointer in `address` instead.
 *
 *  fn  operation           passed                                  result
 *   0  set settings        address: NUL-terminated settings text   AX 0 or error bits
 *   1  query version       CX 1; address: uint32_t to receive it   AX 0; version >= 0x0305
 *   2  set disk buffer     SI handle; address: buffer; CX 4 KB units
 *   3  initialise          -                                       AX 0 = ready
 *   4  terminate           -
 *   5  set DMA buffer      SI handle; DX:AX physical address (low word in AX);
 *                          address: the buffer itself; CX 2 (4 KB units)
 *   6  get error           -                                       AX driver code, DX host errno
 *   8  set status address  SI handle; CX 1; address: uint16_t status word
 *  11  start output        DX handle; AX open file descriptor at offset 0
 *                                                                  AX 0 = started
 *  13  pause               DX handle
 *  14  continue            DX handle
 *  15  stop                DX handle
 *
 * The status word is written atomically by the driver from its audio thread
 * and must be read atomically (std::atomic_ref in C++, __atomic_load_n in
 * C): nonzero from a successful start until the last sample has been
 * played, then 0. After every store the driver wakes the waiters of the
 * futex at the aligned 32-bit word that holds the status word
 * (FUTEX_WAKE_PRIVATE), so that the caller can sleep until the word changes
 * instead of polling it.
 */
/* clang-format on */
#ifndef DRIVER_OVWDSK_ABI_H_
#define DRIVER_OVWDSK_ABI_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  OVWDSK_SET_SETTINGS = 0,
  OVWDSK_QUERY_VERSION = 1,
  OVWDSK_SET_DISK_BUFFER = 2,
  OVWDSK_INITIALISE = 3,
  OVWDSK_TERMINATE = 4,
  OVWDSK_SET_DMA_BUFFER = 5,
  OVWDSK_GET_ERROR = 6,
  OVWDSK_SET_STATUS_ADDRESS = 8,
  OVWDSK_START_OUTPUT = 11,
  OVWDSK_PAUSE = 13,
  OVWDSK_CONTINUE = 14,
  OVWDSK_STOP = 15
};

struct OvwdskRegisters {
  uint16_t function; /* BX */
  uint16_t ax;
  uint16_t cx;
  uint16_t dx; /* in; for function 6 also out (the host errno) */
  uint16_t si;
  void* address;
};

typedef uint16_t (*OvwdskEntry)(struct OvwdskRegisters* registers);

#define OVWDSK_ENTRY_NAME "ovwdsk_call"

/* The image carries an ELF note of this name and type whose 8-byte
 * descriptor holds the checksum of its loaded part, stamped by the build:
 * the loader must never be handed a damaged image. */
#define OVWDSK_CHECKSUM_NOTE_NAME "OVWDSK"
#define OVWDSK_CHECKSUM_NOTE_TYPE 1

uint16_t ovwdsk_call(struct OvwdskRegisters* registers);

#ifdef __cplusplus
}
#endif

#endif /* DRIVER_OVWDSK_ABI_H_ */
