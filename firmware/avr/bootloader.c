/* Korvel bootloader for the ATmega328P: takes Intel HEX records one at a
 * time over the UART and writes them into flash or EEPROM, answering each
 * with a one-character verdict.
 *
 * Built for the 512-word boot section (0x7C00); see docs/target.md for the
 * protocol, the fuses and the build options. Chosen when it is built:
 *   KORVEL_PACKAGE  0: standard kind ('^', ready reply "V<version>!")
 *                   1: package kind ('(', ready reply "P<version>)")
 *   KORVEL_VERSION  the version in the ready reply, a number such as 1.3
 *   BAUD, F_CPU     the line rate and the clock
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

#define TEXT_(x) #x
#define TEXT(x) TEXT_(x)
#define FLOAT_(x) x##f
#define FLOAT(x) FLOAT_(x)

#if KORVEL_PACKAGE
#define ACTIVE_CHAR '('
#define READY_REPLY "P" TEXT(KORVEL_VERSION) ")"
#else
#define ACTIVE_CHAR '^'
#define READY_REPLY "V" TEXT(KORVEL_VERSION) "!"
#endif
/* The host reads at most four characters of a package version. */
_Static_assert(!KORVEL_PACKAGE || sizeof(TEXT(KORVEL_VERSION)) <= 5,
               "a package version has at most four characters");

/* From version 1.28 the host waits for every verdict and sends a rejected
 * line up to three times in all; below it, each line goes out once. */
#define SENDS_PER_LINE (FLOAT(KORVEL_VERSION) >= 1.28f ? 3 : 1)

#define XON 0x11
#define XOFF 0x13

#define BOOT_START 0x7C00u
#define EEPROM_SIZE (E2END + 1u)
#define PAGE_MASK (SPM_PAGESIZE - 1u)

_Static_assert(KORVEL_UBRR < 256, "the baud rate divider fits in its low byte");

/* After the code, so that the code starts at the section's first byte. */
static const char ready_reply[] __attribute__((section(".fini0"), used)) = READY_REPLY;

enum { rec_count, rec_addr_high, rec_addr_low, rec_type, rec_data };

/* Special results of reading a record: a ':' cut it short (the host gave up
 * waiting and sent a line again), or it is not sound. */
#define CUT_SHORT 1
#define BAD_RECORD '-'

#define NOINIT __attribute__((section(".noinit")))

/* Neither needs clearing: the page buffer is filled from flash before use,
 * the record buffer from the line. */
static uint8_t page[SPM_PAGESIZE] NOINIT;
static uint8_t record[rec_data + 256] NOINIT;

/* The file being received. Its flags and the count of failed sends live in
 * general purpose I/O registers, which single instructions reach. */
#define FILE_FLAGS GPIOR0
#define FAILED_SENDS GPIOR1
enum {
    f_eeprom,     /* its records go to EEPROM */
    f_flash_next, /* a flash file follows this EEPROM file */
    f_failed,     /* a record of it was not written */
    f_buffered,   /* the page buffer holds page_start */
    f_eeprom_failed, /* so was one of the EEPROM file before this flash file */
};
#define FLAG(f) (FILE_FLAGS & _BV(f))
static uint16_t page_start NOINIT;
static __uint24 base NOINIT; /* from the extended address records */

/* Registers are not cleared by a reset: the compiler's zero register first. */
__attribute__((naked, used, section(".init2"))) static void zero_register(void)
{
    __asm__ volatile("clr __zero_reg__");
}

/* Flags other than those given cleared, address base 0. */
static void begin_file(uint8_t kept_flags)
{
    FILE_FLAGS &= kept_flags;
    FAILED_SENDS = 0;
    base = 0;
}

static void put(uint8_t c)
{
    while (!(UCSR0A & _BV(UDRE0))) {
    }
    UDR0 = c;
}

/* The application starts from a clean chip: a watchdog reset, without the
 * jump flag, makes the bootloader hand over at once. The last character is
 * on its way out once the transmit buffer is empty, and takes less than the
 * watchdog's 16 ms at any rate from 1200 baud up. */
__attribute__((noreturn)) static void start_application(void)
{
    while (!(UCSR0A & _BV(UDRE0))) {
    }
    WDTCSR = _BV(WDCE) | _BV(WDE);
    WDTCSR = _BV(WDE); /* shortest time-out, reset */
    for (;;) {
    }
}

static uint8_t get(void)
{
    uint8_t c;
    do {
        while (!(UCSR0A & _BV(RXC0))) {
            /* Timer 1 runs only while an application waits to be started. */
            if (TIFR1 & _BV(TOV1)) start_application();
        }
        c = UDR0;
    } while (c == XON || c == XOFF); /* flow control belongs to the line */
    return c;
}

/* Two hexadecimal digits; a result above 0xFF carries CUT_SHORT or
 * BAD_RECORD in its high byte. */
static uint16_t get_byte(void)
{
    uint8_t value = 0;
    for (uint8_t i = 0; i < 2; ++i) {
        const uint8_t c = get();
        if (c == ':') return CUT_SHORT << 8;
        uint8_t digit = c - '0';
        if (digit > 9) {
            digit = (uint8_t)((c | 0x20) - 'a' + 10);
            if ((uint8_t)(digit - 10) > 5) return BAD_RECORD << 8;
        }
        value = (uint8_t)(value << 4 | digit);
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
    return sum ? BAD_RECORD : 0;
}

/* Compares the page buffer with flash. */
static uint8_t page_matches(void)
{
    const __flash uint8_t *flash = (const __flash uint8_t *)page_start;
    for (const uint8_t *p = page; p != page + SPM_PAGESIZE; ++p)
        if (*flash++ != *p) return 0;
    return 1;
}

/* Writes the buffered page unless flash already holds it; says whether flash
 * holds it afterwards. */
static uint8_t flush_page(void)
{
    if (!FLAG(f_buffered) || page_matches()) return 1;
    const uint16_t start = page_start;
    boot_page_erase(start);
    boot_spm_busy_wait();
    uint16_t address = start;
    for (const uint8_t *p = page; p != page + SPM_PAGESIZE; p += 2, address += 2)
        boot_page_fill(address, p[0] | p[1] << 8);
    boot_page_write(start);
    boot_spm_busy_wait();
    boot_rww_enable();
    /* The compiler must read the flash again, not remember the first look. */
    __asm__ volatile("" ::: "memory");
    return page_matches();
}

/* Puts a byte into the page buffer, writing the previous page when the
 * byte leaves it; says whether that write succeeded. */
static uint8_t buffer_flash(uint16_t address, uint8_t value)
{
    const uint16_t start = address & ~PAGE_MASK;
    uint8_t ok = 1;
    if (!FLAG(f_buffered) || start != page_start) {
        ok = flush_page();
        page_start = start;
        FILE_FLAGS |= _BV(f_buffered);
        const __flash uint8_t *flash = (const __flash uint8_t *)start;
        for (uint8_t *p = page; p != page + SPM_PAGESIZE; ++p)
            *p = *flash++;
    }
    page[address & PAGE_MASK] = value;
    return ok;
}

/* Writes one EEPROM byte unless it already holds the value; says whether it
 * holds it afterwards. */
static uint8_t write_eeprom(uint16_t address, uint8_t value)
{
    EEAR = address;
    EECR = _BV(EERE);
    if (EEDR != value) {
        EEDR = value;
        EECR = _BV(EEMPE);
        EECR |= _BV(EEPE);
        while (EECR & _BV(EEPE)) {
        }
        EECR = _BV(EERE);
    }
    return EEDR == value;
}

/* A data record: all of it or, outside the memory, nothing. */
static uint8_t store(uint8_t count, const uint8_t *data)
{
    __uint24 address = base + (uint16_t)(record[rec_addr_high] << 8 | record[rec_addr_low]);
    if (address > (FLAG(f_eeprom) ? EEPROM_SIZE : BOOT_START) - count) return '%';
    uint8_t verdict = '~';
    for (uint16_t at = (uint16_t)address; count; --count, ++at, ++data) {
        if (!(FLAG(f_eeprom) ? write_eeprom(at, *data) : buffer_flash(at, *data))) verdict = '%';
    }
    return verdict;
}

/* Acts on a sound record; returns its verdict, '#' for the end of the file. */
static uint8_t take_record(void)
{
    const uint8_t count = record[rec_count];
    const uint8_t type = record[rec_type];
    const uint8_t *data = &record[rec_data];
    switch (type) {
    case 0:
        return store(count, data);
    case 1:
        if (!flush_page()) FILE_FLAGS |= _BV(f_failed);
        return '#';
    case 2:
    case 4: {
        if (count != 2) return BAD_RECORD;
        uint16_t word = data[0] << 8 | data[1];
        /* Any upper linear address is beyond this chip: keep it out of reach. */
        if (type == 4 && word) word = 0xFFFF;
        base = (__uint24)word << 4;
        return '~';
    }
    case 3:
    case 5:
        return '~';
    }
    return BAD_RECORD;
}

/* Keeps count of the sends of a line that were not taken: a rejected line
 * the host does not send again is lost. */
__attribute__((noinline)) static void settle(uint8_t verdict)
{
    if (verdict == '~') {
        FAILED_SENDS = 0;
    } else if (verdict == '%' || ++FAILED_SENDS == SENDS_PER_LINE) {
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

__attribute__((OS_main, section(".init9"))) int main(void)
{
    const uint8_t cause = MCUSR;
    const uint8_t flag = KORVEL_JUMP_FLAG;
    KORVEL_JUMP_FLAG = 0;
    /* A watchdog reset keeps WDE set for as long as WDRF is: clear it first. */
    MCUSR = 0;
    WDTCSR = _BV(WDCE) | _BV(WDE);
    WDTCSR = 0;

    /* Only a watchdog reset carries the flag: RAM is random after power-on. */
    const uint8_t by_watchdog = cause & _BV(WDRF);
    const uint8_t jumped = by_watchdog && flag == KORVEL_JUMP_FLAG_VALUE;
    if (pgm_read_word(0) != 0xFFFF) { /* an application is there */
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
    if (!KORVEL_PACKAGE || !jumped) put(ACTIVE_CHAR);

    begin_file(0);
    uint8_t matched = 0;  /* characters of "@&$" seen */
    uint8_t previous = 0; /* the character before this one */
    for (;;) {
        const uint8_t c = get();
        if (c == ':') {
            uint8_t verdict;
            while ((verdict = read_record()) == CUT_SHORT)
                settle(BAD_RECORD);
            if (!verdict) verdict = take_record();
            if (verdict == '#') {
                if (!FLAG(f_failed)) put('@');
                put('#');
                if (FLAG(f_eeprom) && FLAG(f_flash_next)) {
                    /* The flash file gets a verdict of its own; a failed
                     * EEPROM file only keeps the application from starting. */
                    if (FLAG(f_failed)) FILE_FLAGS |= _BV(f_eeprom_failed);
                    begin_file(_BV(f_eeprom_failed));
                } else {
                    if (!(FILE_FLAGS & (_BV(f_failed) | _BV(f_eeprom_failed)))) start_application();
                    begin_file(0); /* the host may try again */
                }
            } else {
                settle(verdict);
                put(verdict);
            }
        } else if (c == '&' && matched == 1) {
            matched = 2;
        } else if (c == '$' && matched == 2) {
            matched = 0;
            begin_file(0);
            put_ready_reply();
        } else {
            matched = 0;
            if (c == '@') {
                /* A ready request begins: the application can wait, and an
                 * overflow just now must not start it halfway through. */
                matched = 1;
                TCCR1B = 0;
                TIFR1 = _BV(TOV1);
            } else if (c == '*') {
                begin_file(0);
                FILE_FLAGS |= _BV(f_eeprom);
            } else if (c == '!' && previous == '*') {
                FILE_FLAGS |= _BV(f_flash_next);
            }
        }
        previous = c;
    }
}
