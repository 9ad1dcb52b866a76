; SHOWMODE.COM [LABEL]: prints the video state that the BIOS keeps, on one line:
;   "LABEL mode MM columns CC rows RR page PP"
; from the BIOS data area (0040:0049h mode, 004Ah columns, 0084h rows - 1,
; 0062h active page), as hex bytes, through the BIOS teletype at the cursor.
; LABEL is the command tail as given, so that each line can be told apart.
; Then it waits for a key, so that the line stays until it has been read.

        cpu     8086
        org     100h

        mov     si, 81h                 ; the label: the command tail without
.blank: lodsb                           ; its leading blanks
        cmp     al, ' '
        je      .blank
.label: cmp     al, 13
        je      .labelled
        call    Show
        lodsb
        jmp     .label
.labelled:
        mov     ax, 40h
        mov     es, ax
        mov     si, modeText
        call    Print
        mov     al, [es:49h]
        call    PrintHex
        mov     si, columnsText
        call    Print
        mov     al, [es:4Ah]
        call    PrintHex
        mov     si, rowsText
        call    Print
        mov     al, [es:84h]
        inc     al
        call    PrintHex
        mov     si, pageText
        call    Print
        mov     al, [es:62h]
        call    PrintHex
        mov     si, endText
        call    Print
        xor     ah, ah
        int     16h
        mov     ax, 4C00h
        int     21h

; The text at SI up to its 0.
Print:  lodsb
        or      al, al
        jz      .done
        call    Show
        jmp     Print
.done:  ret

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
        jbe     Show
        add     al, 'A' - '9' - 1
; AL through the BIOS teletype, page 0.
Show:   push    ax
        push    bx
        mov     ah, 0Eh
        xor     bx, bx
        int     10h
        pop     bx
        pop     ax
        ret

modeText        db      " mode ", 0
columnsText     db      " columns ", 0
rowsText        db      " rows ", 0
pageText        db      " page ", 0
endText         db      13, 10, 0
