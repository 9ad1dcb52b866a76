; GLYPHS.COM: draws the emulated PC's own glyphs and colours, for the test
; harness to read screens back with.
;
; Writes straight into the colour text page (B800h) of the current 80x25 mode
; and waits for a key, then ends. The page holds:
;   rows 0-3    the 256 characters, 64 a row, in attribute 0Fh (white on black)
;   row 5       a full block (DBh) in each foreground colour 0-15, on black
;   row 6       a blank in each background colour 0-7
;   row 7       a full block in each foreground colour with the blink bit
;               (attributes 80h-8Fh), then blanks in attributes 80h-F0h
;   row 24      row 5 once more: the harness knows the page by the two rows
; every other cell blank in attribute 00h. The cursor is hidden while the page
; is shown; at the end the screen is cleared in attribute 07h and the cursor
; put back as it was, home.

        cpu     8086
        org     100h

kColumns        equ     80
kCellBytes      equ     2
kRowBytes       equ     kColumns * kCellBytes

        mov     ax, 40h                 ; the cursor shape, to put back
        mov     es, ax
        mov     ax, [es:60h]
        mov     [cursorShape], ax
        mov     ah, 01h                 ; hide the cursor
        mov     cx, 2000h
        int     10h

        mov     ax, 0B800h
        mov     es, ax
        cld
        xor     di, di                  ; blank the page
        mov     cx, 25 * kColumns
        xor     ax, ax
        rep     stosw

        xor     bx, bx                  ; the characters: row code / 64,
charLoop:                               ; column code % 64
        mov     ax, bx
        mov     cl, 6
        shr     ax, cl
        mov     dx, kRowBytes
        mul     dx
        mov     di, ax
        mov     ax, bx
        and     ax, 63
        shl     ax, 1
        add     di, ax
        mov     al, bl
        mov     ah, 0Fh
        stosw
        inc     bx
        cmp     bx, 256
        jb      charLoop

        mov     di, 5 * kRowBytes       ; foreground colours
        call    Swatches
        mov     di, 24 * kRowBytes
        call    Swatches

        mov     di, 6 * kRowBytes       ; background colours
        mov     ax, 0020h
        mov     cx, 8
bgLoop: stosw
        add     ah, 10h
        loop    bgLoop

        mov     di, 7 * kRowBytes       ; blinking foregrounds, then backgrounds
        mov     ax, 80DBh
        mov     cx, 16
blinkLoop:
        stosw
        inc     ah
        loop    blinkLoop
        mov     ax, 8020h
        mov     cx, 8
blinkBgLoop:
        stosw
        add     ah, 10h
        loop    blinkBgLoop

        xor     ah, ah                  ; wait for a key
        int     16h

        mov     ax, 0600h               ; clear the screen
        mov     bh, 07h
        xor     cx, cx
        mov     dx, 184Fh
        int     10h
        mov     ah, 02h                 ; cursor home
        xor     bh, bh
        xor     dx, dx
        int     10h
        mov     ah, 01h
        mov     cx, [cursorShape]
        int     10h
        mov     ax, 4C00h
        int     21h

; A full block in each of the 16 foreground colours on black, from ES:DI.
Swatches:
        mov     ax, 00DBh
        mov     cx, 16
.next:  stosw
        inc     ah
        loop    .next
        ret

cursorShape     dw      0
