; SHOWMODE.COM: prints the video state that the BIOS keeps, on one line:
;   "mode MM columns CC rows RR page PP"
; from the BIOS data area (0040:0049h mode, 004Ah columns, 0084h rows - 1,
; 0062h active page), as hex bytes, through DOS standard output.

        cpu     8086
        org     100h

        push    ds
        mov     ax, 40h
        mov     es, ax
        pop     ds
        mov     dx, modeText
        call    Print
        mov     al, [es:49h]
        call    PrintHex
        mov     dx, columnsText
        call    Print
        mov     al, [es:4Ah]
        call    PrintHex
        mov     dx, rowsText
        call    Print
        mov     al, [es:84h]
        inc     al
        call    PrintHex
        mov     dx, pageText
        call    Print
        mov     al, [es:62h]
        call    PrintHex
        mov     dx, endText
        call    Print
        mov     ax, 4C00h
        int     21h

Print:  mov     ah, 09h
        int     21h
        ret

; AL as two hex digits.
PrintHex:
        push    ax
        mov     cl, 4
        shr     al, cl
        call    PrintDigit
        pop     ax
        and     al, 0Fh
PrintDigit:
        add     al, '0'
        cmp     al, '9'
        jbe     .out
        add     al, 'A' - '9' - 1
.out:   mov     dl, al
        mov     ah, 02h
        int     21h
        ret

modeText        db      "mode $"
columnsText     db      " columns $"
rowsText        db      " rows $"
pageText        db      " page $"
endText         db      13, 10, "$"
