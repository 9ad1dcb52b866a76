; KEYS.COM N: reads N keystrokes through the BIOS standard read (interrupt
; 16h, function 00h) and writes each AX, low byte first, to KEYS.OUT in the
; current directory. N is decimal, 1 to 255. It shows "KEYS ready" first,
; then each keystroke as four hex digits and a blank (BIOS teletype).

        cpu     8086
        org     100h

        mov     si, 81h                 ; the count from the command tail
        xor     bx, bx
skip:   lodsb
        cmp     al, ' '
        je      skip
digit:  sub     al, '0'
        jb      counted
        cmp     al, 9
        ja      counted
        cbw
        xchg    ax, bx                  ; BX = BX * 10 + digit
        mov     dx, 10
        mul     dx
        add     bx, ax
        lodsb
        jmp     digit
counted:
        push    bx
        mov     si, readyText
.ready: lodsb
        or      al, al
        jz      .shown
        call    Show
        jmp     .ready
.shown: pop     bx
        mov     cx, bx
        mov     di, keys
        jcxz    write
read:   xor     ah, ah
        int     16h
        stosw
        push    ax
        mov     al, ah
        call    ShowHex
        pop     ax
        call    ShowHex
        mov     al, ' '
        call    Show
        loop    read

write:  mov     ah, 3Ch                 ; create KEYS.OUT
        xor     cx, cx
        mov     dx, outName
        int     21h
        jc      failed
        mov     bx, ax
        mov     ah, 40h
        mov     cx, di
        sub     cx, keys
        mov     dx, keys
        int     21h
        jc      failed
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h
failed: mov     ax, 4C01h
        int     21h

; AL as two hex digits, through the BIOS teletype.
ShowHex:
        push    ax
        push    cx
        mov     cl, 4
        shr     al, cl
        call    ShowDigit
        pop     cx
        pop     ax
        and     al, 0Fh
ShowDigit:
        add     al, '0'
        cmp     al, '9'
        jbe     Show
        add     al, 'A' - '9' - 1
Show:   push    bx
        mov     ah, 0Eh
        xor     bx, bx
        int     10h
        pop     bx
        ret

readyText db    "KEYS ready", 13, 10, 0
outName db      "KEYS.OUT", 0
keys:
