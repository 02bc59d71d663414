/* The protocol's characters on the bootloader's side, named as the host's
 * src/download/Markers.h names them, so that a name leads to both ends of the
 * line. Plain C without the chip's headers: the bench's reference loop on the
 * host speaks the protocol with them too. Applications never include this
 * (their half of jump mode is korvel_jump.h, whose names carry a prefix). */
#ifndef KORVEL_MARKERS_H
#define KORVEL_MARKERS_H

enum korvel_marker {
    readyAsk = '@',       /* the host's ready request is readyAsk, readyAnd, jumpCommand */
    readyAnd = '&',
    jumpCommand = '$',    /* an application that hears it hands over */
    standardActive = '^', /* a standard bootloader has started */
    packageActive = '(',  /* a control package bootloader has started */
    standardReady = '!',  /* ends a standard ready reply */
    packageReady = ')',   /* ends a control package ready reply */
    version = 'V',        /* starts a standard ready reply */
    packageVersion = 'P', /* starts a control package ready reply */
    eepromSelect = '*',   /* the file's records go to EEPROM ... */
    flashFollows = '!',   /* ... and, right after it, a flash file follows */
    recordStart = ':',
    lineAck = '~',        /* the record was written and read back */
    flashWriteFail = '%', /* the record was not written (in flash or EEPROM) */
    checksumFail = '-',   /* not a sound record (a bad checksum, or cut short): send it again */
    successMarker = '@',  /* before endMarker: the whole file went in */
    endMarker = '#',      /* the bootloader has finished the file */
};

#endif
