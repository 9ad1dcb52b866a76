; Boot sector of the sample diagnostic diskette.
;
; Finds DIAG.SYS in the root directory, loads it at 1000h:0000h by following
; its FAT12 cluster chain and jumps to it with the boot drive in DL. Where the
; root directory and the data area start is kept precomputed in three single
; bytes of this sector (at 0ACh, 148h and 14Ah), so that a copy of this sector
; on another media type needs only those bytes and the BPB rewritten. The
; BPB is assembled for 1.44M media; mksample sets it for the others. Behind
; it sits the extended BPB of DOS 4 (signature 29h, serial, label "NO NAME",
; "FAT12"), which Linux's fsck.fat expects.
; DIAG.SYS must begin with a short jump followed by "DIAG".
; Errors are shown on the screen and sent to COM1; then the machine halts.

        cpu     8086
        org     7C00h

kRootBuffer     equ     0500h           ; one root-directory sector, 0000h:0500h
kFatSegment     equ     0800h           ; the first FAT copy, 0800h:0000h
kLoadSegment    equ     1000h           ; where DIAG.SYS runs
kLoadLimit      equ     9000h           ; stop loading before this segment
kComPort        equ     3F8h
kReadAttempts   equ     5

start:  jmp     short main
        nop
oemName                 db      "DTSAMPLE"
bytesPerSector          dw      512
sectorsPerCluster       db      1
reservedSectors         dw      1
fatCount                db      2
rootEntries             dw      224
totalSectors            dw      2880
mediaDescriptor         db      0F0h
sectorsPerFat           dw      9
sectorsPerTrack         dw      18
headCount               dw      2
hiddenSectors           dd      0
totalSectorsLarge       dd      0
driveNumber             db      0
                        db      0
bootSignature           db      29h     ; the next three fields are present
volumeSerial            dd      19940601h
volumeLabel             db      "NO NAME    "
fileSystemType          db      "FAT12   "

main:   cli
        xor     ax, ax
        mov     ds, ax
        mov     es, ax
        mov     ss, ax
        mov     sp, 7C00h
        sti
        cld
        mov     [bootDrive], dl

        ; COM1: 9600 baud, 8 data bits, no parity, 1 stop bit.
        mov     dx, kComPort + 3    ; line control: divisor latch
        mov     al, 80h
        out     dx, al
        mov     dl, kComPort & 0FFh     ; divisor 12
        mov     al, 12
        out     dx, al
        inc     dx
        xor     al, al
        out     dx, al
        mov     dl, (kComPort + 3) & 0FFh
        mov     al, 03h
        out     dx, al

        ; Search the root directory for DIAG.SYS.
        mov     al, [firstRootSector]
        xor     ah, ah
        mov     bp, ax                  ; BP = root sector being searched
        mov     cl, [rootSectorCount]
        xor     ch, ch
.nextSector:
        mov     ax, bp
        mov     bx, kRootBuffer
        call    ReadSector
        mov     di, bx
.nextEntry:
        cmp     byte [di], 0            ; end of the directory
        je      NotFound
        push    cx
        push    di
        mov     si, diagName
        mov     cx, 11
        repe    cmpsb
        pop     di
        pop     cx
        je      Found
        add     di, 32
        cmp     di, kRootBuffer + 512
        jb      .nextEntry
        inc     bp
        loop    .nextSector
NotFound:
        mov     si, notFoundText
Fail:   call    PrintText
Halt:   cli
        hlt
        jmp     short Halt

        times   0ACh - ($ - $$) db 0
firstDataSector db      33              ; rewritten per media type
        db      0

; Prints the zero-terminated text at DS:SI on the screen and on COM1.
PrintText:
        lodsb
        or      al, al
        jz      .done
        mov     ah, 0Eh
        mov     bx, 0007h
        int     10h
        mov     ah, al
        mov     dx, kComPort + 5
.wait:  in      al, dx                  ; line status: wait for an empty
        test    al, 20h                 ; transmit holding register
        jz      .wait
        mov     al, ah
        mov     dx, kComPort
        out     dx, al
        jmp     short PrintText
.done:  ret

notFoundText    db      "Boot: DIAG.SYS not found", 13, 10, 0
readErrorText   db      "Boot: disk read error", 13, 10, 0
diagName        db      "DIAG    SYS"

; Reads logical sector AX to ES:BX, retrying with a drive reset in between.
; Keeps all registers but flags.
ReadSector:
        push    ax
        push    cx
        push    dx
        push    di
        mov     di, kReadAttempts
.attempt:
        push    ax
        xor     dx, dx
        div     word [sectorsPerTrack]
        mov     cl, dl
        inc     cl                      ; sector, from 1
        xor     dx, dx
        div     word [headCount]
        mov     ch, al                  ; cylinder
        mov     dh, dl                  ; head
        mov     dl, [bootDrive]
        mov     ax, 0201h
        int     13h
        pop     ax
        jnc     .done
        push    ax
        xor     ax, ax
        int     13h
        pop     ax
        dec     di
        jnz     .attempt
        mov     si, readErrorText
        jmp     Fail
.done:  pop     di
        pop     dx
        pop     cx
        pop     ax
        ret

        times   148h - ($ - $$) db 0
firstRootSector db      19              ; rewritten per media type
        db      0
rootSectorCount db      14              ; rewritten per media type
        db      0

Found:  mov     si, [di + 1Ah]          ; SI = first cluster
        ; Load the first FAT copy.
        mov     ax, kFatSegment
        mov     es, ax
        xor     bx, bx
        mov     ax, [reservedSectors]
        mov     cx, [sectorsPerFat]
.fatSector:
        call    ReadSector
        inc     ax
        add     bx, 512
        loop    .fatSector

        mov     ax, kLoadSegment
        mov     es, ax
.cluster:
        cmp     si, 2                   ; only 2..FEFh are data clusters
        jb      Damaged
        cmp     si, 0FF0h
        jae     Damaged
        mov     ax, es
        cmp     ax, kLoadLimit
        jae     Damaged
        mov     al, [sectorsPerCluster]
        xor     ah, ah
        mov     cx, ax
        lea     ax, [si - 2]
        mul     cx
        mov     dl, [firstDataSector]
        xor     dh, dh
        add     ax, dx                  ; AX = first sector of the cluster
        xor     bx, bx
.clusterSector:
        call    ReadSector
        inc     ax
        mov     dx, es
        add     dx, 512 / 16
        mov     es, dx
        loop    .clusterSector

        ; Next cluster: the 12-bit entry at byte offset cluster * 3 / 2.
        push    ds
        mov     ax, kFatSegment
        mov     ds, ax
        mov     bx, si
        shr     bx, 1
        mov     ax, [bx + si]
        pop     ds
        test    si, 1
        jz      .even
        mov     cl, 4
        shr     ax, cl
.even:  and     ah, 0Fh
        mov     si, ax
        cmp     si, 0FF8h               ; end of the chain
        jb      .cluster

        mov     ax, kLoadSegment        ; DIAG.SYS begins with a short jump
        mov     es, ax                  ; and "DIAG"
        cmp     word [es:2], "DI"
        jne     Damaged
        mov     dl, [bootDrive]
        jmp     kLoadSegment:0000h

Damaged:
        mov     si, badFileText
        jmp     Fail

badFileText     db      "Boot: DIAG.SYS damaged", 13, 10, 0
bootDrive       db      0

        times   510 - ($ - $$) db 0
        dw      0AA55h
