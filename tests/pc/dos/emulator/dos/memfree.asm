; MEMFREE.COM [LABEL]: adds one line to C:\MEMFREE.TXT with the memory free now:
;   "LABEL xms TTTT largest LLLL dos PPPP"
; TTTT and LLLL: the extended memory the XMS driver has free, all of it and its largest
; block, in KB (function 08h; 0000 when there is no driver); PPPP: the paragraphs of the
; largest block DOS has free besides the program's 64 KB (function 48h asked for FFFFh
; paragraphs), all as hex words.
; LABEL is the command tail as given, so that each line can be told apart. Nothing is shown.

        cpu     8086
        org     100h

        mov     ah, 4Ah                 ; DOS gave the program all its memory:
        mov     bx, 1000h               ; it keeps 64 KB of it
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
        mov     ax, 0A0Dh
        stosw

        mov     ax, 3D01h               ; open for writing, or create
        mov     dx, fileName
        int     21h
        jnc     .opened
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      .done
.opened:
        mov     bx, ax
        mov     ax, 4202h               ; to the end
        xor     cx, cx
        xor     dx, dx
        int     21h
        mov     ah, 40h
        mov     cx, di
        sub     cx, line
        mov     dx, line
        int     21h
        mov     ah, 3Eh
        int     21h
.done:  mov     ax, 4C00h
        int     21h

; The text at SI up to its 0, to DI.
Copy:   lodsb
        or      al, al
        jz      .done
        stosb
        jmp     Copy
.done:  ret

; AX as four hex digits, to DI.
PutHex: mov     cx, 4
.digit: push    cx
        mov     cl, 4
        rol     ax, cl
        pop     cx
        push    ax
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .put
        add     al, 'A' - '9' - 1
.put:   stosb
        pop     ax
        loop    .digit
        ret

fileName        db      "C:\MEMFREE.TXT", 0
xmsText         db      " xms ", 0
largestText     db      " largest ", 0
dosText         db      " dos ", 0
driver          dd      0
line:
