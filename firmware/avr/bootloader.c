/* Korvel bootloader: takes Intel HEX records one at a time over the UART and
 * writes them into flash or EEPROM, answering each with a one-character
 * verdict.
 *
 * See docs/target.md for the protocol, the fuses and the build options.
 * Chosen when it is built:
 *   KORVEL_PACKAGE     0: standard kind ('^', ready reply "V<version>!")
 *                      1: package kind ('(', ready reply "P<version>)")
 *   KORVEL_VERSION     the version in the ready reply, a number such as 1.3
 *   KORVEL_BOOT_START  the byte address of the boot section it is built for
 *   KORVEL_NRWW_START  the first byte of the chip's no-read-while-write section
 *   BAUD, F_CPU        the line rate and the clock
 * and the chip by avr-gcc's -mmcu.
 */
#include <avr/boot.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <stdint.h>

#include "korvel_baud.h"
#include "korvel_jump.h"
#include "korvel_markers.h"

#ifndef KORVEL_PACKAGE
#define KORVEL_PACKAGE 0
#endif
#ifndef KORVEL_VERSION
#define KORVEL_VERSION 1.3
#endif
#ifndef KORVEL_BOOT_START
#error "KORVEL_BOOT_START must be the boot section's byte address"
#endif
#ifndef KORVEL_NRWW_START
#error "KORVEL_NRWW_START must be the no-read-while-write section's first byte"
#endif

#define TEXT_(x) #x
#define TEXT(x) TEXT_(x)

/* The applications' names for the jump command and the standard kind's
 * active character are the protocol's. */
_Static_assert(KORVEL_JUMP_COMMAND == jumpCommand, "korvel_jump.h's jump command is jumpCommand");
_Static_assert(KORVEL_STANDARD_ACTIVE == standardActive,
               "korvel_jump.h's answer is standardActive");

#define XON 0x11 /* flow control belongs to the line */
#define XOFF 0x13
#if KORVEL_PACKAGE
#define ACTIVE packageActive
#define REPLY_START packageVersion
#define REPLY_END packageReady
#else
#define ACTIVE standardActive
#define REPLY_START version
#define REPLY_END standardReady
#endif
/* The host reads at most four characters of a package version. */
_Static_assert(!KORVEL_PACKAGE || sizeof(TEXT(KORVEL_VERSION)) <= 5,
               "a package version has at most four characters");

/* From version 1.28 the host waits for every verdict and sends a rejected
 * line up to three times in all; below it, each line goes out once. */
#define SENDS_PER_LINE (KORVEL_VERSION >= 1.28 ? 3 : 1)

/* Every EEPROM byte and the whole application section are the application's:
 * the marks that keep an incomplete application from starting live in the
 * first word of the last flash page, inside the boot section and beyond
 * the image (the build checks that). Its low byte, programmed, says the
 * application's flash is incomplete; its high byte, its EEPROM. A mark is
 * set before the first change to its memory, and erased only at the end of
 * a file that brought data for that memory and had every record written
 * and read back: a download cut at any instant leaves the old application,
 * the new one, or a mark. Only the mark's first byte is read: a cut inside
 * the mark's own write comes before any change (either reading is right),
 * one inside its erase after the last (likewise). */
#define MARK_PAGE (FLASHEND + 1UL - SPM_PAGESIZE)
#define FLASH_MARK 1u
#define EEPROM_MARK 2u

#define PAGE_MASK (SPM_PAGESIZE - 1u)
#define SPM_ERASE (_BV(PGERS) | _BV(SPMEN))
#define SPM_WRITE (_BV(PGWRT) | _BV(SPMEN))
#define SPM_READABLE (_BV(RWWSRE) | _BV(SPMEN))

/* Flash addresses take three bytes where flash reaches beyond 64 KiB: ELPM
 * and SPM then find the top byte in RAMPZ. Elsewhere two bytes do, and LPM. */
#if FLASHEND > 0xFFFF
typedef __uint24 address_t;
#define LOAD_FLASH "elpm"
#define FLASH_ADDRESS(object) pgm_get_far_address(object)
#else
typedef uint16_t address_t;
#define LOAD_FLASH "lpm"
#define FLASH_ADDRESS(object) ((uint16_t)&(object))
#endif

_Static_assert(KORVEL_UBRR < 256, "the baud rate divider fits in its low byte");

/* After the code, so that the code starts at the section's first byte; read
 * as a string, up to its 0. */
static const struct {
    char start;
    char number[sizeof(TEXT(KORVEL_VERSION)) - 1];
    char end;
    char terminator;
} ready_reply __attribute__((section(".fini0"), used)) = {REPLY_START, TEXT(KORVEL_VERSION),
                                                          REPLY_END, 0};

enum { rec_count, rec_addr_high, rec_addr_low, rec_type, rec_data };

enum record_type {
    data_record,
    end_of_file_record,
    extended_segment_address_record,
    start_segment_address_record,
    extended_linear_address_record,
    start_linear_address_record,
};

/* What became of a record line; answer_line() turns it into its verdict. */
enum __attribute__((packed)) outcome {
    accepted,     /* read whole and sound; taken */
    rejected,     /* not a sound record (a bad digit or checksum): worth sending again */
    cut_short,    /* a ':' came before its end: the host gave up waiting and sent it again */
    write_failed, /* sound, but not written (or not for us) */
    file_ended,   /* its end-of-file record, with everything written and read back */
};

#define NOINIT __attribute__((section(".noinit")))

/* None needs clearing: the page buffers are filled from flash before use, the
 * record buffer from the line, the addresses before they are read. */
static uint8_t filling[SPM_PAGESIZE] NOINIT; /* the page records go into */
static uint8_t written[SPM_PAGESIZE] NOINIT; /* the page the SPM writes */
static uint8_t record[rec_data + 256] NOINIT;
static address_t filling_page NOINIT;
static address_t written_page NOINIT;
static address_t base NOINIT; /* from the extended address records */

/* The state lives in general purpose I/O registers, which single
 * instructions reach and every reset clears. */
#define FILE_FLAGS GPIOR0
#define FAILED_SENDS GPIOR1 /* of the current line */
/* The next step of the page write (an SPM command, a part of the
 * read-back), 0 for none. */
#define WRITER GPIOR2
enum {
    f_session,       /* a ready request was answered since the reset */
    f_eeprom,        /* the file's records go to EEPROM */
    f_flash_next,    /* a flash file follows this EEPROM file (in that flash file: one came before) */
    f_started,       /* a record of the file has begun */
    f_failed,        /* a record of the file was not written */
    f_unreported,    /* a page write failed and no verdict has said so yet */
    f_data,          /* the file brought data (a flash file's: filling_page is in the buffer) */
    f_eeprom_failed, /* the EEPROM file before this flash file failed */
};
#define FLAG(f) (FILE_FLAGS & _BV(f))

/* The bootloader's stack starts at RAMEND like an application's, so that
 * the return addresses of main's calls go into the jump flag's byte. A watchdog
 * reset of its own would then seem to carry the flag where the high byte of
 * one of its word addresses can equal the flag's value (on a 128 KiB chip
 * with a two-byte program counter): there the stack starts below the flag. */
#ifdef __AVR_3_BYTE_PC__
#define OWN_HIGH_BYTE(address) ((address) >> 17)
#else
#define OWN_HIGH_BYTE(address) ((address) >> 9)
#endif
#define STACK_BELOW_FLAG                                         \
    (KORVEL_JUMP_FLAG_VALUE >= OWN_HIGH_BYTE(KORVEL_BOOT_START) && \
     KORVEL_JUMP_FLAG_VALUE <= OWN_HIGH_BYTE(FLASHEND))
_Static_assert(!STACK_BELOW_FLAG || (KORVEL_JUMP_FLAG_ADDRESS - 1) >> 8 == RAMEND >> 8,
               "the stack below the flag keeps SPH");

/* Interrupts off before anything else: an application that jumps here may
 * have left them on. Registers are not cleared by a reset: the compiler's
 * zero register next. */
__attribute__((naked, used, section(".init2"))) static void first_instructions(void)
{
    __asm__ volatile("cli\n\tclr __zero_reg__");
#if STACK_BELOW_FLAG
    /* SPH stays: the flag and the byte below it share it. */
    __asm__ volatile("ldi r24, %0\n\tout __SP_L__, r24" ::"M"((KORVEL_JUMP_FLAG_ADDRESS - 1) & 0xFF)
                     : "r24");
#endif
}

/* A new file: flags other than those given cleared, address base 0; always
 * inside a session. */
static void begin_file(uint8_t kept_flags)
{
    FILE_FLAGS = (FILE_FLAGS & kept_flags) | _BV(f_session);
    FAILED_SENDS = 0;
    base = 0;
}

__attribute__((always_inline)) static inline void wait_to_send(void)
{
    while (!(UCSR0A & _BV(UDRE0))) {
    }
}

static void put(uint8_t c)
{
    wait_to_send();
    UDR0 = c;
}

/* A watchdog reset brings every peripheral to its reset state, and the
 * bootloader starts again and decides by the flags. What arrives meanwhile
 * is meant for the program that runs next, and is dropped rather than left
 * to overrun the receiver. Inline where the stack cannot be trusted. */
__attribute__((always_inline, noreturn)) static inline void watchdog_reset(void)
{
    WDTCSR = _BV(WDCE) | _BV(WDE);
    WDTCSR = _BV(WDE); /* shortest time-out, reset */
    for (;;) {
        if (UCSR0A & _BV(RXC0)) (void)UDR0;
    }
}

/* The last character is on its way out once the transmit buffer is empty,
 * and takes less than the watchdog's 16 ms at any rate from 1200 baud up. */
__attribute__((noreturn)) static void reset_chip(void)
{
    wait_to_send();
    watchdog_reset();
}

/* Waits for a write under way first: its byte reads right only then. */
static uint8_t read_eeprom(uint16_t address)
{
    while (EECR & _BV(EEPE)) {
    }
    EEAR = address;
    EECR = _BV(EERE);
    return EEDR;
}

/* Sets RAMPZ to a flash address's top byte, where flash has one, and
 * returns the rest for Z. */
static inline uint16_t point_at(address_t address)
{
#if FLASHEND > 0xFFFF
    RAMPZ = (uint8_t)(address >> 16);
#endif
    return (uint16_t)address;
}

/* The flash byte at Z, and Z on to the next. */
static inline uint8_t load_flash(uint16_t *z)
{
    uint8_t byte;
    __asm__ volatile(LOAD_FLASH " %0, Z+" : "=r"(byte), "+z"(*z));
    return byte;
}

/* Gives the SPM a command for the page at `address`. */
static inline void spm(uint8_t command, address_t address)
{
    __asm__ volatile("out %0, %1\n\tspm" ::"I"(_SFR_IO_ADDR(SPMCSR)), "r"(command),
                     "z"(point_at(address))
                     : "memory");
}

/* FLASH_MARK and EEPROM_MARK, each where set. */
static uint8_t read_marks(void)
{
    uint16_t z = point_at(MARK_PAGE);
    uint8_t marks = load_flash(&z) != 0xFF ? FLASH_MARK : 0;
    if (load_flash(&z) != 0xFF) marks |= EEPROM_MARK;
    return marks;
}

static void finish_write(void);

/* Leaves exactly `marks` set; says whether they read back so. The page lies
 * in the no-read-while-write section: the CPU halts while it is erased or
 * written, and no character may arrive meanwhile, so this runs only before
 * a verdict. An erase only where something is set: the page stays erased
 * from one download to the next, and a download costs it one erase, as it
 * does every application page it changes. A page buffer is empty after
 * every write and every reset: only the mark's word is filled. */
static uint8_t write_marks(uint8_t marks)
{
    const uint8_t now = read_marks();
    if (now != marks) {
        finish_write();
        while (EECR & _BV(EEPE)) {
        }
        if (now) spm(SPM_ERASE, MARK_PAGE);
        if (marks) {
            /* 0 where a mark is set, 0xFF where it is clear. */
            const uint8_t flash = (uint8_t)((marks & FLASH_MARK) - 1);
            const uint8_t eeprom = (uint8_t)(((marks & EEPROM_MARK) >> 1) - 1);
            boot_page_fill(0, (uint16_t)eeprom << 8 | flash);
            spm(SPM_WRITE, MARK_PAGE);
        }
    }
    return read_marks() == marks;
}

static uint8_t set_marks(uint8_t marks)
{
    return write_marks(read_marks() | marks);
}

static void clear_marks(uint8_t marks)
{
    write_marks(read_marks() & ~marks);
}

/* Compares `bytes` (1 to 256; 0 for 256) of a buffer with flash from
 * `address`, which must be readable. In assembly, 10 cycles a byte: the
 * compiler's loop took twice as long. */
__attribute__((noinline)) static uint8_t same_as_flash(const uint8_t *buffer, address_t address,
                                                      uint8_t bytes)
{
    uint8_t same = 0;
    uint8_t byte;
    uint16_t z = point_at(address);
    __asm__ volatile("1:  " LOAD_FLASH " __tmp_reg__, Z+\n\t"
                     "    ld   %[byte], X+\n\t"
                     "    cp   __tmp_reg__, %[byte]\n\t"
                     "    brne 2f\n\t"
                     "    dec  %[bytes]\n\t"
                     "    brne 1b\n\t"
                     "    ldi  %[same], 1\n"
                     "2:"
                     : [same] "+d"(same), [bytes] "+r"(bytes), [byte] "=&r"(byte), "+z"(z),
                       "+x"(buffer)
                     :
                     : "memory");
    return same;
}

/* The read-back of a written page goes in parts, each between two looks at
 * the UART and shorter than a character's frame, in which one may have to
 * be taken: 10 cycles a byte, 64 bytes (40 us at 16 MHz) inside the 85 us
 * of 115200 baud, 16 inside the 20 us of 500000, 8 inside the 10 us of
 * 1000000. WRITER counts the parts up from READ_BACK, above every SPM
 * command. */
#if BAUD > 600000
#define READ_BACK_PART 8u
#elif BAUD > 200000
#define READ_BACK_PART 16u
#else
#define READ_BACK_PART 64u
#endif
#define READ_BACK 0x80u
#define READ_BACK_LAST (READ_BACK + SPM_PAGESIZE / READ_BACK_PART - 1u)

/* The page write goes on while the next line arrives: called whenever the
 * bootloader waits, it gives the SPM its next command once it is done with
 * the last: erase, write, the RWW section readable again, then the page
 * read back part by part. Flash is read only then. */
static void advance_write(void)
{
    const uint8_t step = WRITER;
    if (!step || boot_spm_busy()) return;
    if (step < READ_BACK) {
        spm(step, written_page);
        WRITER = step == SPM_ERASE ? SPM_WRITE : step == SPM_WRITE ? SPM_READABLE : READ_BACK;
        return;
    }
    const uint8_t offset = (uint8_t)((step - READ_BACK) * READ_BACK_PART);
    if (!same_as_flash(written + offset, written_page + offset, READ_BACK_PART))
        FILE_FLAGS |= _BV(f_unreported);
    WRITER = step == READ_BACK_LAST ? 0 : step + 1;
}

static void finish_write(void)
{
    while (WRITER)
        advance_write();
}

/* Hands the filled page to the SPM when it differs from flash, and fills the
 * buffer with the old contents of page `next`, so that the bytes a file does
 * not name keep them: flash is read before the erase, since the RWW section
 * cannot be read while it is written. The SPM's own buffer is filled before
 * the erase, which keeps it (an EEPROM write would clear it). */
static void turn_page(address_t next)
{
    finish_write();
    const address_t page = filling_page;
    if (FLAG(f_data) && !same_as_flash(filling, page, (uint8_t)SPM_PAGESIZE)) {
        if (!set_marks(FLASH_MARK)) {
            FILE_FLAGS |= _BV(f_unreported);
        } else {
            written_page = page;
            const uint8_t *from = filling;
            uint8_t *to = written;
            do {
                /* Only the word's place in the page counts here. */
                boot_page_fill((uint8_t)(from - filling), *(const uint16_t *)from);
                *to++ = *from++;
                *to++ = *from++;
            } while (from != filling + SPM_PAGESIZE);
            WRITER = SPM_ERASE;
#if KORVEL_NRWW_START < KORVEL_BOOT_START
            /* The CPU halts while a page of the no-read-while-write section
             * is erased or written, and what the host sent meanwhile would be
             * lost: such a page is written and read back before the record
             * that turned it is answered. */
            if (page >= KORVEL_NRWW_START) finish_write();
#endif
        }
    }
    uint16_t z = point_at(next);
    for (uint8_t *p = filling; p != filling + SPM_PAGESIZE; ++p)
        *p = load_flash(&z);
    filling_page = next;
    FILE_FLAGS |= _BV(f_data);
}

/* Puts a byte into the page being filled, turning to its page first. */
static void buffer_flash(address_t at, uint8_t value)
{
    const address_t page = at & ~(address_t)PAGE_MASK;
    if (!FLAG(f_data) || page != filling_page) turn_page(page);
    filling[(uint8_t)at & PAGE_MASK] = value;
}

/* A data record: all of it or, outside the memory, nothing. */
static enum outcome store(void)
{
    uint8_t count = record[rec_count];
    const uint8_t *data = &record[rec_data];
    /* Below base only where the sum wrapped (a base near 64 KiB on a small chip). */
    address_t at = base + (uint16_t)(record[rec_addr_high] << 8 | record[rec_addr_low]);
    if (at < base || at > (address_t)((FLAG(f_eeprom) ? E2END + 1 : KORVEL_BOOT_START) - count))
        return write_failed;
    /* No pointer to the function that takes the bytes: an indirect call
     * would need EIND where the boot section lies beyond 128 KiB. */
    for (; count; --count, ++at, ++data) {
        if (!FLAG(f_eeprom)) {
            buffer_flash(at, *data);
        } else {
            FILE_FLAGS |= _BV(f_data);
            if (read_eeprom((uint16_t)at) == *data) continue;
            /* EEPROM then flash is one application. */
            if (!set_marks(FLAG(f_flash_next) ? EEPROM_MARK | FLASH_MARK : EEPROM_MARK))
                return write_failed;
            finish_write();
            EEDR = *data;
            EECR = _BV(EEMPE);
            EECR |= _BV(EEPE);
            if (read_eeprom((uint16_t)at) != *data) return write_failed;
        }
    }
    return accepted;
}

/* Acts on a sound record. */
static enum outcome take_record(void)
{
    const uint8_t type = record[rec_type];
    switch (type) {
    case data_record:
        return store();
    case end_of_file_record:
        if (FLAG(f_data) && !FLAG(f_eeprom)) turn_page(filling_page);
        finish_write();
        return file_ended;
    case extended_segment_address_record:
    case extended_linear_address_record: {
        if (record[rec_count] != 2) break;
        const uint16_t word = record[rec_data] << 8 | record[rec_data + 1];
#if FLASHEND > 0xFFFF
        /* Upper linear addresses from 16 MiB up are held at 0xFF0000,
         * beyond flash as they are, so that no record address wraps. */
        base = type == extended_linear_address_record ? (address_t)(word > 0xFF ? 0xFF : word) << 16
                                                      : (address_t)word << 4;
#else
        /* Any upper linear address, and segments from 64 KiB up, are beyond
         * this chip: out of reach. */
        base = (type == extended_linear_address_record ? word : word >= 0x1000) ? 0xFFFF
                                                                                : word << 4;
#endif
        return accepted;
    }
    case start_segment_address_record:
    case start_linear_address_record:
        return accepted;
    }
    /* Sound but not for us: sending it again would change nothing. */
    return write_failed;
}

static uint8_t get(void)
{
    uint8_t c;
    do {
        while (!(UCSR0A & _BV(RXC0))) {
            advance_write();
            /* Timer 1 runs only while an application waits to be started. */
            if (TIFR1 & _BV(TOV1)) reset_chip();
        }
        c = UDR0;
    } while (c == XON || c == XOFF);
    return c;
}

/* Two hexadecimal digits; a result above 0xFF carries cut_short or rejected
 * in its high byte. */
static uint16_t get_byte(void)
{
    uint8_t value = 0;
    for (uint8_t i = 0; i < 2; ++i) {
        const uint8_t c = get();
        if (c == recordStart) return cut_short << 8;
        uint8_t digit = c - '0';
        if (digit > 9) {
            digit = (uint8_t)((c | 0x20) - 'a' + 10);
            if ((uint8_t)(digit - 10) > 5) return rejected << 8;
        }
        value = __builtin_avr_swap(value) | digit; /* value < 16 here */
    }
    return value;
}

/* Reads one record after its ':' into record[], as long as its byte count
 * says: accepted when it is whole and its checksum right. */
static enum outcome read_record(void)
{
    uint8_t *p = record;
    uint8_t *end = record + rec_data + 1;
    uint8_t sum = 0;
    do {
        const uint16_t byte = get_byte();
        if (byte > 0xFF) return byte >> 8;
        if (p == record) end += byte;
        *p++ = (uint8_t)byte;
        sum += (uint8_t)byte;
    } while (p != end);
    return sum ? rejected : accepted;
}

/* The line is lost: the file fails. The count of sends matters no more
 * until the next file's start clears it. */
static void lose_line(void)
{
    FILE_FLAGS |= _BV(f_failed);
}

/* A send of the line was not taken: a rejected line the host does not send
 * again is lost. */
static void count_failed_send(void)
{
    if (++FAILED_SENDS == SENDS_PER_LINE) lose_line();
}

static void put_ready_reply(void)
{
    uint16_t z = point_at(FLASH_ADDRESS(ready_reply));
    for (uint8_t c; (c = load_flash(&z));)
        put(c);
}

/* The end of a file: its verdict, and what comes next. A file clears the
 * mark of its memory, and only a file that brought data does: one that
 * brought none completes nothing. Where an EEPROM file comes before a flash
 * file, the flash file's end answers for both memories. successMarker says
 * the file is written and read back and the application complete: it starts
 * now. After a failed EEPROM file it says only the first, as the host knows. */
static void end_file(void)
{
    uint8_t written = !(FILE_FLAGS & (_BV(f_failed) | _BV(f_unreported)));
    const uint8_t before_flash = FLAG(f_eeprom) && FLAG(f_flash_next);
    if (written && !FLAG(f_eeprom_failed)) {
        if (before_flash) {
            /* Its mark stays for the flash file to clear. Without data it
             * changed nothing: it counts as written unless an earlier
             * download left the EEPROM incomplete. */
            if (!FLAG(f_data)) written = !(read_marks() & EEPROM_MARK);
        } else {
            if (FLAG(f_data))
                clear_marks(FLAG(f_eeprom)       ? EEPROM_MARK
                            : FLAG(f_flash_next) ? EEPROM_MARK | FLASH_MARK
                                                 : FLASH_MARK);
            written = !read_marks();
        }
    }
    if (written) put(successMarker);
    put(endMarker);
    if (before_flash) {
        if (!written) FILE_FLAGS |= _BV(f_eeprom_failed);
        begin_file(_BV(f_eeprom_failed) | _BV(f_flash_next));
    } else {
        if (written && !FLAG(f_eeprom_failed)) reset_chip();
        begin_file(0); /* the host may try again */
    }
}

/* The verdict on a record that did not end the file. A page write that
 * failed behind earlier lines is told with the first verdict after it. */
static void answer_line(enum outcome outcome)
{
    if (FLAG(f_unreported)) {
        FILE_FLAGS &= ~_BV(f_unreported);
        outcome = write_failed;
    }
    if (outcome == accepted) {
        FAILED_SENDS = 0;
        put(lineAck);
    } else if (outcome == write_failed) {
        lose_line();
        put(flashWriteFail);
    } else {
        count_failed_send();
        put(checksumFail);
    }
}

/* A record line, after its ':'. */
static void take_line(void)
{
    FILE_FLAGS |= _BV(f_started);
    enum outcome outcome;
    while ((outcome = read_record()) == cut_short)
        count_failed_send();
    if (outcome == accepted) outcome = take_record();
    if (outcome == file_ended)
        end_file();
    else
        answer_line(outcome);
}

/* A ready request begins: the application can wait, and an overflow just
 * now must not start it halfway through. */
static void hold_application(void)
{
    TCCR1B = 0;
    TIFR1 = _BV(TOV1);
}

/* Only at a file's start; anywhere else they are stray. */
static void take_file_kind(uint8_t c, uint8_t previous)
{
    if (c == eepromSelect) FILE_FLAGS |= _BV(f_eeprom);
    if (c == flashFollows && previous == eepromSelect) FILE_FLAGS |= _BV(f_flash_next);
}

/* The application counts only when its first word is programmed and no
 * download into it is unfinished. */
static uint8_t application_present(void)
{
    if (pgm_read_word(0) == 0xFFFF) return 0;
    return !read_marks();
}

__attribute__((OS_main, section(".init9"))) int main(void)
{
    const uint8_t cause = MCUSR;
    if (!cause) {
        /* Entered from the application, without a reset: it may have left
         * timers, flags and the UART running. A watchdog reset carrying the
         * jump flag clears them all and comes back here as if it had asked.
         * Nothing goes on the application's stack, which may reach the flag. */
        KORVEL_JUMP_FLAG = KORVEL_JUMP_FLAG_VALUE;
        watchdog_reset();
    }
    const uint8_t flag = KORVEL_JUMP_FLAG;
    KORVEL_JUMP_FLAG = 0;
    /* A watchdog reset keeps WDE set for as long as WDRF is: clear it first. */
    MCUSR = 0;
    WDTCSR = _BV(WDCE) | _BV(WDE);
    WDTCSR = 0;

    /* Only a watchdog reset carries the flag: RAM is random after power-on. */
    const uint8_t by_watchdog = cause & _BV(WDRF);
    const uint8_t jumped = by_watchdog && flag == KORVEL_JUMP_FLAG_VALUE;
    if (application_present()) {
        /* After power-on or an external reset it gets its turn unless a ready
         * request begins within 1.05 s (timer 1 overflowing at clk/256). */
        if (!by_watchdog) TCCR1B = _BV(CS12);
        /* Our own reset to start it (or its own watchdog's): at once. */
        else if (!jumped) __asm__ volatile("jmp 0");
    }

    UBRR0L = KORVEL_UBRR; /* the high byte is 0 from the reset */
#if KORVEL_U2X
    UCSR0A = _BV(U2X0);
#endif
    UCSR0B = _BV(RXEN0) | _BV(TXEN0);

    /* Entered from the application, the package kind stays silent: the host
     * must read its ready reply first. */
    if (!KORVEL_PACKAGE || !jumped) put(ACTIVE);

    /* The last two characters before this one. */
    uint8_t previous = 0;
    uint8_t before = 0;
    for (;;) {
        const uint8_t c = get();
        /* Nothing is taken before a ready request has been answered: after a
         * reset in the middle of a download, the rest of it is not for this
         * session. */
        if (c == readyAsk) {
            hold_application();
        } else if (c == jumpCommand && previous == readyAnd && before == readyAsk) {
            begin_file(0);
            put_ready_reply();
        } else if (c == recordStart && FLAG(f_session)) {
            take_line();
        } else if (FLAG(f_session) && !FLAG(f_started)) {
            take_file_kind(c, previous);
        }
        before = previous;
        previous = c;
    }
}
