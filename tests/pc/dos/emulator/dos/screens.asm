; SCREENS.COM FILE: shows the screens of FILE one after the other, each until a key is pressed, then ends. A screen is the
; 4000 bytes of an 80x25 text page, character and attribute for each cell, as
; they go into video memory at B800h. The cursor is hidden meanwhile and put
; back at the end.

        cpu     8086
        org     100h

kPageBytes      equ     4000

        mov     ax, 40h
        mov     es, ax
        mov     ax, [es:60h]
        mov     [cursorShape], ax
        mov     ah, 01h
        mov     cx, 2000h
        int     10h

        mov     si, 81h                 ; the file name: the command tail
.blank: lodsb                           ; without its leading blanks, up to
        cmp     al, ' '                 ; the carriage return
        je      .blank
        lea     dx, [si - 1]
.name:  cmp     al, 13
        je      .named
        lodsb
        jmp     .name
.named: mov     byte [si - 1], 0

        mov     ax, 3D00h               ; open it for reading
        int     21h
        jc      done
        mov     [handle], ax

next:   mov     ah, 3Fh
        mov     bx, [handle]
        mov     cx, kPageBytes
        mov     dx, page
        int     21h
        jc      close
        cmp     ax, kPageBytes
        jne     close
        mov     ax, 0B800h
        mov     es, ax
        xor     di, di
        mov     si, page
        mov     cx, kPageBytes / 2
        cld
        rep     movsw
        xor     ah, ah
        int     16h
        jmp     next

close:  mov     ah, 3Eh
        mov     bx, [handle]
        int     21h
done:   mov     ax, 0600h               ; clear the screen, cursor home and back
        mov     bh, 07h
        xor     cx, cx
        mov     dx, 184Fh
        int     10h
        mov     ah, 02h
        xor     bh, bh
        xor     dx, dx
        int     10h
        mov     ah, 01h
        mov     cx, [cursorShape]
        int     10h
        mov     ax, 4C00h
        int     21h

handle          dw      0
cursorShape     dw      0
page:
