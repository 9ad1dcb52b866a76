; DIAG.SYS: the diagnostic program of the sample diskette.
;
; Started by the sample boot sector at 1000h:0000h with the boot drive in DL
; and the boot sector still at 0000h:7C00h. Shows a banner with the geometry
; the boot sector describes, checks that every byte of this file arrived, and
; halts. Everything shown goes to the screen and to COM1.

        cpu     8086
        org     0

kComPort        equ     3F8h
kBootSector     equ     7C00h
kPatternLength  equ     3000            ; spreads the file over several clusters

        jmp     short start
        db      "DIAG"                  ; the boot sector checks for this

start:  mov     ax, cs
        mov     ds, ax
        call    InitSerial
        mov     si, bannerText
        call    PrintText

        ; The boot sector's media descriptor, total sectors and sectors per
        ; track, as the boot program found them.
        push    ds
        xor     ax, ax
        mov     ds, ax
        mov     bl, [kBootSector + 15h]
        mov     cx, [kBootSector + 13h]
        mov     dx, [kBootSector + 18h]
        pop     ds
        push    dx
        push    cx
        mov     si, mediaText
        call    PrintText
        mov     al, bl
        call    PrintHexByte
        mov     si, sectorsText
        call    PrintText
        pop     ax
        call    PrintDecimal
        mov     si, perTrackText
        call    PrintText
        pop     ax
        call    PrintDecimal
        mov     si, newLineText
        call    PrintText

        ; Every byte of the pattern at the end of the file must be in place.
        mov     si, pattern
        xor     cx, cx                  ; CX = index into the pattern
.check: mov     ax, cx
        call    PatternByte
        cmp     al, [si]
        jne     .damaged
        inc     si
        inc     cx
        cmp     cx, kPatternLength
        jb      .check
        mov     si, checkOkText
        jmp     short .report
.damaged:
        mov     si, checkBadText
.report:
        call    PrintText
        mov     si, haltedText
        call    PrintText
.halt:  cli
        hlt
        jmp     short .halt

; AL = pattern byte number AX: (AX * 37 + AX / 256) mod 256.
PatternByte:
        push    cx
        push    dx
        mov     cl, ah
        mov     dx, 37
        mul     dx
        add     al, cl
        pop     dx
        pop     cx
        ret

; COM1: 9600 baud, 8 data bits, no parity, 1 stop bit.
InitSerial:
        mov     dx, kComPort + 3
        mov     al, 80h
        out     dx, al
        mov     dx, kComPort
        mov     al, 12
        out     dx, al
        inc     dx
        xor     al, al
        out     dx, al
        mov     dx, kComPort + 3
        mov     al, 03h
        out     dx, al
        ret

; Prints the zero-terminated text at DS:SI.
PrintText:
        lodsb
        or      al, al
        jz      .done
        call    PrintChar
        jmp     short PrintText
.done:  ret

; Prints AL as two hexadecimal digits followed by "h".
PrintHexByte:
        push    ax
        mov     cl, 4
        shr     al, cl
        call    PrintDigit
        pop     ax
        and     al, 0Fh
        call    PrintDigit
        mov     al, 'h'
        jmp     short PrintChar

PrintDigit:
        add     al, '0'
        cmp     al, '9'
        jbe     PrintChar
        add     al, 'A' - '0' - 10
        jmp     short PrintChar

; Prints AX in decimal.
PrintDecimal:
        mov     bx, 10
        xor     cx, cx
.divide:
        xor     dx, dx
        div     bx
        push    dx
        inc     cx
        or      ax, ax
        jnz     .divide
.digit: pop     ax
        call    PrintDigit
        loop    .digit
        ret

; Prints the character in AL on the screen and on COM1.
PrintChar:
        push    ax
        push    bx
        push    dx
        mov     ah, 0Eh
        mov     bx, 0007h
        int     10h
        mov     ah, al
        mov     dx, kComPort + 5
.wait:  in      al, dx                  ; line status: transmit holding
        test    al, 20h                 ; register empty
        jz      .wait
        mov     al, ah
        mov     dx, kComPort
        out     dx, al
        pop     dx
        pop     bx
        pop     ax
        ret

bannerText      db      13, 10, "DISKTWIN sample diagnostic 1.0", 13, 10, 0
mediaText       db      "Boot media ", 0
sectorsText     db      ", ", 0
perTrackText    db      " sectors, ", 0
newLineText     db      " per track", 13, 10, 0
checkOkText     db      "File check passed", 13, 10, 0
checkBadText    db      "File check FAILED", 13, 10, 0
haltedText      db      "System halted.", 13, 10, 0

pattern:
%assign i 0
%rep kPatternLength
        db      (i * 37 + i / 256) & 0FFh
%assign i i + 1
%endrep
