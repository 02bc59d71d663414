/* The UART divider for BAUD at F_CPU, with or without double speed, whichever
 * comes closer (at 16 MHz: 19200 without, 57600 and 115200 with it); the
 * build stops when even the closer one is more than 3 % off.
 *   KORVEL_UBRR  the value for UBRR0
 *   KORVEL_U2X   1 when U2X0 is to be set
 */
#ifndef KORVEL_BAUD_H
#define KORVEL_BAUD_H

#if !defined(F_CPU) || !defined(BAUD)
#error "F_CPU and BAUD must be defined"
#endif

#define KORVEL_DIV16 ((F_CPU + 8UL * (BAUD)) / (16UL * (BAUD)) - 1UL)
#define KORVEL_DIV8 ((F_CPU + 4UL * (BAUD)) / (8UL * (BAUD)) - 1UL)
/* How far the clock the divider asks for is from F_CPU, in clock cycles per second. */
#define KORVEL_OFF_(clock) ((clock) > F_CPU ? (clock) - F_CPU : F_CPU - (clock))
#define KORVEL_OFF16 KORVEL_OFF_(16UL * (BAUD) * (KORVEL_DIV16 + 1UL))
#define KORVEL_OFF8 KORVEL_OFF_(8UL * (BAUD) * (KORVEL_DIV8 + 1UL))

#if KORVEL_OFF16 <= KORVEL_OFF8
#define KORVEL_U2X 0
#define KORVEL_UBRR KORVEL_DIV16
#define KORVEL_OFF KORVEL_OFF16
#else
#define KORVEL_U2X 1
#define KORVEL_UBRR KORVEL_DIV8
#define KORVEL_OFF KORVEL_OFF8
#endif

#if KORVEL_OFF * 100UL > 3UL * F_CPU
#error "BAUD cannot be made within 3 % at this F_CPU"
#endif

#endif
