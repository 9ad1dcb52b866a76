; MEMFREE.COM [LABEL]: adds one line to C:\MEMFREE.TXT with the memory free now:
;   "LABEL xms TTTT largest LLLL dos PPPP given GGGG"
; TTTT and LLLL: the extended memory the XMS driver has free, all of it and its largest
; block, in KB (function 08h; 0000 when there is no driver); PPPP: the paragraphs of the
; largest block DOS has free besides the program's 64 KB (function 48h asked for FFFFh
; paragraphs); GGGG: the paragraphs DOS gave the program (from its PSP to the segment in
; PSP:0002; a program given less than 64 KB keeps them all), all as hex words.
; LABEL is the command tail as given, so that each line can be told apart. Nothing is shown.

        cpu     8086
        org     100h

        mov     ax, [2]                 ; DOS gave the program all its memory:
        mov     bx, cs                  ; it keeps 64 KB of it
        sub     ax, bx
        mov     [given], ax
        mov     ah, 4Ah
        mov     bx, 1000h
        int     21h
        mov     di, line
        mov     si, 81h                 ; the label: the command tail without
.blank: lodsb                           ; its leading blanks
        cmp     al, ' '
        je      .blank
.label: cmp     al, 13
        je      .labelled
        stosb
        lodsb
        jmp     .label
.labelled:
        xor     bx, bx                  ; no driver: nothing free
        xor     dx, dx
        mov     ax, 4300h
        int     2Fh
        cmp     al, 80h
        jne     .noDriver
        mov     ax, 4310h
        push    es
        int     2Fh
        mov     [driver], bx
        mov     [driver + 2], es
        pop     es
        mov     ah, 08h
        call    far [driver]
        mov     bx, ax                  ; BX: largest block, DX: all free
.noDriver:
        mov     si, xmsText
        call    Copy
        mov     ax, dx
        call    PutHex
        mov     si, largestText
        call    Copy
        mov     ax, bx
        call    PutHex
        mov     si, dosText
        call    Copy
        mov     ah, 48h
        mov     bx, 0FFFFh
        int     21h                     ; fails, with the largest block in BX
        mov     ax, bx
        call    PutHex
        mov     si, givenText
        call    Copy
        mov     ax, [given]
        call    PutHex
        mov     ax, 0A0Dh
        stosw

        mov     dx, fileName
        mov     si, line
        call    Append
        mov     ax, 4C00h
        int     21h

%include "text.inc"

fileName        db      "C:\MEMFREE.TXT", 0
xmsText         db      " xms ", 0
largestText     db      " largest ", 0
dosText         db      " dos ", 0
givenText       db      " given ", 0
given           dw      0
driver          dd      0
line:
