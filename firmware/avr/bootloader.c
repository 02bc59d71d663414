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
 *   BAUD, F_CPU        the line rate and the clock
 */
#include <avr/boot.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <stdint.h>

#include "korvel_baud.h"
#include "korvel_jump.h"

#ifndef KORVEL_PACKAGE
#define KORVEL_PACKAGE 0
#endif
#ifndef KORVEL_VERSION
#define KORVEL_VERSION 1.3
#endif
#ifndef KORVEL_BOOT_START
#error "KORVEL_BOOT_START must be the boot section's byte address"
#endif

#define TEXT_(x) #x
#define TEXT(x) TEXT_(x)

/* The protocol's characters, each spelled here once (the jump command and
 * the standard active character in korvel_jump.h, which applications share). */
#define READY_REQUEST_1 '@' /* the host's "@&$" */
#define READY_REQUEST_2 '&'
#define READY_REQUEST_3 KORVEL_JUMP_COMMAND /* an application that hears it hands over */
#define EEPROM_SELECT '*'   /* the file's records go to EEPROM ... */
#define FLASH_FOLLOWS '!'   /* ... and a flash file follows it */
#define RECORD_START ':'
#define ACCEPTED '~'
#define WRITE_FAILED '%'
#define REJECTED '-'        /* not a sound record: worth sending again */
#define FILE_END '#'
#define FILE_WRITTEN '@'    /* comes before FILE_END: the host stops reading there */
#define XON 0x11            /* flow control belongs to the line */
#define XOFF 0x13
#if KORVEL_PACKAGE
#define ACTIVE '('
#define READY_REPLY "P" TEXT(KORVEL_VERSION) ")"
#else
#define ACTIVE KORVEL_STANDARD_ACTIVE
#define READY_REPLY "V" TEXT(KORVEL_VERSION) "!"
#endif
/* The host reads at most four characters of a package version. */
_Static_assert(!KORVEL_PACKAGE || sizeof(TEXT(KORVEL_VERSION)) <= 5,
               "a package version has at most four characters");

/* From version 1.28 the host waits for every verdict and sends a rejected
 * line up to three times in all; below it, each line goes out once. */
#define SENDS_PER_LINE (KORVEL_VERSION >= 1.28 ? 3 : 1)

/* The last EEPROM byte is the bootloader's: while it holds this value, the
 * application is incomplete and must not start. It is set before the first
 * flash page a download changes (and before the EEPROM records of an EEPROM
 * file that a flash file follows), and erased once the flash file's end
 * found all of it written and read back: a download cut at any instant
 * leaves the old application, the new one, or the mark. */
#define MARK_ADDRESS E2END
#define INCOMPLETE 0x5A
#define ERASED 0xFF

/* Where the no-read-while-write section starts (the largest boot section's
 * start). Erasing or writing a page there halts the CPU, and with it the
 * reading of the UART, whose two-character buffer would overflow meanwhile. */
#if FLASHEND == 0x3FFF
#define NRWW_START 0x3800u
#elif FLASHEND == 0x7FFF
#define NRWW_START 0x7000u
#elif FLASHEND >= 0xFFFF
#define NRWW_START (FLASHEND + 1UL - 0x2000u)
#else
#error "where this chip's no-read-while-write section starts is not known"
#endif

#define PAGE_MASK (SPM_PAGESIZE - 1u)
#define SPM_ERASE (_BV(PGERS) | _BV(SELFPRGEN))
#define SPM_WRITE (_BV(PGWRT) | _BV(SELFPRGEN))
#define SPM_READABLE (_BV(RWWSRE) | _BV(SELFPRGEN))

_Static_assert(KORVEL_UBRR < 256, "the baud rate divider fits in its low byte");

/* After the code, so that the code starts at the section's first byte. */
static const char ready_reply[] __attribute__((section(".fini0"), used)) = READY_REPLY;

enum { rec_count, rec_addr_high, rec_addr_low, rec_type, rec_data };

/* Special result of reading a record: a ':' cut it short (the host gave up
 * waiting and sent the line again). */
#define CUT_SHORT 1

#define NOINIT __attribute__((section(".noinit")))

/* None needs clearing: the page buffers are filled from flash before use, the
 * record buffer from the line, the addresses before they are read. */
static uint8_t filling[SPM_PAGESIZE] NOINIT; /* the page records go into */
static uint8_t written[SPM_PAGESIZE] NOINIT; /* the page the SPM writes */
static uint8_t record[rec_data + 256] NOINIT;
static uint16_t filling_page NOINIT;
static uint16_t written_page NOINIT;
static uint16_t base NOINIT; /* from the extended address records; 0xFFFF: out of reach */

/* The state lives in general purpose I/O registers, which single
 * instructions reach and every reset clears. */
#define FILE_FLAGS GPIOR0
#define FAILED_SENDS GPIOR1 /* of the current line */
#define WRITER GPIOR2 /* the SPM command next of the page write, 0 for none */
enum {
    f_session,       /* a ready request was answered since the reset */
    f_eeprom,        /* the file's records go to EEPROM */
    f_flash_next,    /* a flash file follows this EEPROM file */
    f_started,       /* a record of the file has begun */
    f_failed,        /* a record of the file was not written */
    f_unreported,    /* a page write failed and no verdict has said so yet */
    f_buffered,      /* the filling buffer holds filling_page */
    f_eeprom_failed, /* the EEPROM file before this flash file failed */
};
#define FLAG(f) (FILE_FLAGS & _BV(f))

/* Interrupts off before anything else: an application that jumps here may
 * have left them on. Registers are not cleared by a reset: the compiler's
 * zero register next. */
__attribute__((naked, used, section(".init2"))) static void first_instructions(void)
{
    __asm__ volatile("cli\n\tclr __zero_reg__");
}

/* A new file: flags other than those given cleared, address base 0; always
 * inside a session. */
static void begin_file(uint8_t kept_flags)
{
    FILE_FLAGS = (FILE_FLAGS & kept_flags) | _BV(f_session);
    FAILED_SENDS = 0;
    base = 0;
}

static void put(uint8_t c)
{
    while (!(UCSR0A & _BV(UDRE0))) {
    }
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
    while (!(UCSR0A & _BV(UDRE0))) {
    }
    watchdog_reset();
}

/* Waits for a write under way first: a write started before a reset may
 * still run when the bootloader reads the mark. */
static uint8_t read_eeprom(uint16_t address)
{
    while (EECR & _BV(EEPE)) {
    }
    EEAR = address;
    EECR = _BV(EERE);
    return EEDR;
}

/* Writes one EEPROM byte unless it already holds the value; says whether it
 * holds it afterwards. Never while the SPM is busy. */
static uint8_t write_eeprom(uint16_t address, uint8_t value)
{
    if (read_eeprom(address) != value) {
        EEDR = value;
        EECR = _BV(EEMPE);
        EECR |= _BV(EEPE);
    }
    return read_eeprom(address) == value;
}

static uint8_t mark_incomplete(void)
{
    return write_eeprom(MARK_ADDRESS, INCOMPLETE);
}

/* Compares a page buffer with flash, which must be readable. In assembly,
 * 10 cycles a byte: the read-back runs between two looks at the UART, and
 * the compiler's loop took twice as long. */
__attribute__((noinline)) static uint8_t same_as_flash(const uint8_t *buffer, uint16_t page)
{
    uint8_t left = (uint8_t)SPM_PAGESIZE; /* 0 for 256 bytes: as many rounds */
    uint8_t same = 0;
    uint8_t byte;
    __asm__ volatile("1:  lpm  __tmp_reg__, Z+\n\t"
                     "    ld   %[byte], X+\n\t"
                     "    cp   __tmp_reg__, %[byte]\n\t"
                     "    brne 2f\n\t"
                     "    dec  %[left]\n\t"
                     "    brne 1b\n\t"
                     "    ldi  %[same], 1\n"
                     "2:"
                     : [same] "+d"(same), [left] "+r"(left), [byte] "=&r"(byte), "+z"(page),
                       "+x"(buffer)
                     :
                     : "memory");
    return same;
}

/* The page write goes on while the next line arrives: called whenever the
 * bootloader waits, it gives the SPM its next command once it is done with
 * the last: erase, write, then the RWW section readable again and the page
 * read back. Flash is read only then. */
static void advance_write(void)
{
    const uint8_t command = WRITER;
    if (!command || boot_spm_busy()) return;
    __asm__ volatile("out %0, %1\n\tspm" ::"I"(_SFR_IO_ADDR(SPMCSR)), "r"(command),
                     "z"(written_page)
                     : "memory");
    if (command == SPM_ERASE) {
        WRITER = SPM_WRITE;
    } else if (command == SPM_WRITE) {
        WRITER = SPM_READABLE;
    } else {
        WRITER = 0;
        if (!same_as_flash(written, written_page)) FILE_FLAGS |= _BV(f_unreported);
    }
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
static void turn_page(uint16_t next)
{
    finish_write();
    const uint16_t page = filling_page;
    if (FLAG(f_buffered) && !same_as_flash(filling, page)) {
        if (!mark_incomplete()) {
            FILE_FLAGS |= _BV(f_unreported);
        } else {
            written_page = page;
            const uint8_t *from = filling;
            uint8_t *to = written;
            do {
                boot_page_fill(page + (uint8_t)(from - filling), *(const uint16_t *)from);
                *to++ = *from++;
                *to++ = *from++;
            } while (from != filling + SPM_PAGESIZE);
            WRITER = SPM_ERASE;
            /* The CPU stands still while such a page is written: done now,
             * while the host waits for the verdict, rather than while the
             * next line arrives. */
            if (page >= NRWW_START) finish_write();
        }
    }
    const __flash uint8_t *flash = (const __flash uint8_t *)next;
    for (uint8_t *p = filling; p != filling + SPM_PAGESIZE; ++p)
        *p = *flash++;
    filling_page = next;
    FILE_FLAGS |= _BV(f_buffered);
}

/* Puts a byte into the page being filled, turning to its page first. */
static uint8_t buffer_flash(uint16_t at, uint8_t value)
{
    const uint16_t page = at & ~PAGE_MASK;
    if (!FLAG(f_buffered) || page != filling_page) turn_page(page);
    filling[at & PAGE_MASK] = value;
    return 1;
}

/* A data record: all of it or, outside the memory, nothing. */
static uint8_t store(void)
{
    uint8_t count = record[rec_count];
    const uint8_t *data = &record[rec_data];
    uint16_t at;
    if (__builtin_add_overflow(base, (uint16_t)(record[rec_addr_high] << 8 | record[rec_addr_low]), &at) ||
        at > (uint16_t)((FLAG(f_eeprom) ? MARK_ADDRESS : KORVEL_BOOT_START) - count))
        return WRITE_FAILED;
    uint8_t (*put_byte)(uint16_t, uint8_t) = buffer_flash;
    if (FLAG(f_eeprom)) {
        finish_write();
        /* EEPROM then flash is one application. */
        if (FLAG(f_flash_next) && !mark_incomplete()) return WRITE_FAILED;
        put_byte = write_eeprom;
    }
    uint8_t verdict = ACCEPTED;
    for (; count; --count, ++at, ++data)
        if (!put_byte(at, *data)) verdict = WRITE_FAILED;
    return verdict;
}

/* Acts on a sound record; returns its verdict, FILE_END for the end of the
 * file once everything is written and read back. */
static uint8_t take_record(void)
{
    const uint8_t type = record[rec_type];
    switch (type) {
    case 0:
        return store();
    case 1:
        if (FLAG(f_buffered)) turn_page(filling_page);
        finish_write();
        return FILE_END;
    case 2:
    case 4: {
        if (record[rec_count] != 2) break;
        const uint16_t word = record[rec_data] << 8 | record[rec_data + 1];
        /* Any upper linear address, and segments from 64 KiB up, are beyond
         * this chip: out of reach. */
        base = (type == 4 ? word : word >= 0x1000) ? 0xFFFF : word << 4;
        return ACCEPTED;
    }
    case 3:
    case 5:
        return ACCEPTED;
    }
    /* Sound but not for us: sending it again would change nothing. */
    return WRITE_FAILED;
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

/* Two hexadecimal digits; a result above 0xFF carries CUT_SHORT or REJECTED
 * in its high byte. */
static uint16_t get_byte(void)
{
    uint8_t value = 0;
    for (uint8_t i = 0; i < 2; ++i) {
        const uint8_t c = get();
        if (c == RECORD_START) return CUT_SHORT << 8;
        uint8_t digit = c - '0';
        if (digit > 9) {
            digit = (uint8_t)((c | 0x20) - 'a' + 10);
            if ((uint8_t)(digit - 10) > 5) return REJECTED << 8;
        }
        value = __builtin_avr_swap(value) | digit; /* value < 16 here */
    }
    return value;
}

/* Reads one record after its ':' into record[], as long as its byte count
 * says. Returns 0 when it is whole and its checksum right. */
static uint8_t read_record(void)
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
    return sum ? REJECTED : 0;
}

/* Keeps count of the sends of a line that were not taken: a rejected line
 * the host does not send again is lost. */
__attribute__((noinline)) static void settle(uint8_t verdict)
{
    if (verdict == ACCEPTED) {
        FAILED_SENDS = 0;
    } else if (verdict == WRITE_FAILED || ++FAILED_SENDS == SENDS_PER_LINE) {
        FILE_FLAGS |= _BV(f_failed);
        FAILED_SENDS = 0;
    }
}

static void put_ready_reply(void)
{
    const char *p = ready_reply;
    for (char c; (c = pgm_read_byte(p)); ++p)
        put(c);
}

/* The end of a file: its verdict, and what comes next. */
static void end_file(void)
{
    const uint8_t failed = FILE_FLAGS & (_BV(f_failed) | _BV(f_unreported));
    if (!failed && (FLAG(f_eeprom) || FLAG(f_eeprom_failed) || write_eeprom(MARK_ADDRESS, ERASED)))
        put(FILE_WRITTEN);
    put(FILE_END);
    if (FLAG(f_eeprom) && FLAG(f_flash_next)) {
        /* The flash file gets a verdict of its own; a failed EEPROM file
         * keeps the application from starting. */
        if (failed) FILE_FLAGS |= _BV(f_eeprom_failed);
        begin_file(_BV(f_eeprom_failed));
    } else {
        if (!failed && !FLAG(f_eeprom_failed)) reset_chip();
        begin_file(0); /* the host may try again */
    }
}

/* The application counts only when its first word is programmed and no
 * download into it is unfinished. */
static uint8_t application_present(void)
{
    if (pgm_read_word(0) == 0xFFFF) return 0;
    return read_eeprom(MARK_ADDRESS) != INCOMPLETE;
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

    uint8_t matched = 0;  /* characters of the ready request seen */
    uint8_t previous = 0; /* the character before this one */
    for (;;) {
        const uint8_t c = get();
        if (c == READY_REQUEST_1) {
            /* A ready request begins: the application can wait, and an
             * overflow just now must not start it halfway through. */
            matched = 1;
            TCCR1B = 0;
            TIFR1 = _BV(TOV1);
        } else if (c == READY_REQUEST_2 && matched == 1) {
            matched = 2;
        } else if (c == READY_REQUEST_3 && matched == 2) {
            matched = 0;
            begin_file(0);
            put_ready_reply();
        } else {
            matched = 0;
            /* Nothing is taken before a ready request has been answered:
             * after a reset in the middle of a download, the rest of it is
             * not for this session. */
            if (!FLAG(f_session)) {
            } else if (c == RECORD_START) {
                FILE_FLAGS |= _BV(f_started);
                uint8_t verdict;
                while ((verdict = read_record()) == CUT_SHORT)
                    settle(REJECTED);
                if (!verdict) verdict = take_record();
                if (verdict == FILE_END) {
                    end_file();
                } else {
                    if (FLAG(f_unreported)) {
                        FILE_FLAGS &= ~_BV(f_unreported);
                        verdict = WRITE_FAILED;
                    }
                    settle(verdict);
                    put(verdict);
                }
            } else if (!FLAG(f_started)) {
                /* Only at a file's start; anywhere else they are stray. */
                if (c == EEPROM_SELECT) FILE_FLAGS |= _BV(f_eeprom);
                if (c == FLASH_FOLLOWS && previous == EEPROM_SELECT) FILE_FLAGS |= _BV(f_flash_next);
            }
        }
        previous = c;
    }
}
